/*
 * Reads and sets a terminal's line discipline by ioctl and names it for messages; the setter takes
 * its answer from the reader.
 */
#include "platform/linux/LineDiscipline.h"

#include <linux/tty.h>
#include <sys/ioctl.h>

#include <utility>

namespace zorvek::linux_platform {
namespace {

// Building needs kernel headers that define all of these; their order is free, as the numbers
// differ.
constexpr std::pair<int, const char*> Named[] = {
    {N_TTY, "N_TTY"},     {N_SLIP, "N_SLIP"},       {N_MOUSE, "N_MOUSE"},     {N_PPP, "N_PPP"},
    {N_STRIP, "N_STRIP"}, {N_AX25, "N_AX25"},       {N_X25, "N_X25"},         {N_6PACK, "N_6PACK"},
    {N_HDLC, "N_HDLC"},   {N_SYNC_PPP, "N_SYNC_PPP"}, {N_HCI, "N_HCI"},       {N_SLCAN, "N_SLCAN"},
    {N_PPS, "N_PPS"},     {N_CAIF, "N_CAIF"},       {N_GSM0710, "N_GSM0710"}, {N_NCI, "N_NCI"},
    {N_NULL, "N_NULL"},   {N_MCTP, "N_MCTP"}};

}  // namespace

std::optional<int> ReadLineDiscipline(int fd) noexcept {
  int discipline = 0;
  // 0 is N_TTY, a real discipline, so a failure cannot be told by the number.
  if (ioctl(fd, TIOCGETD, &discipline) != 0) return std::nullopt;
  return discipline;
}

bool SetLineDiscipline(int fd, int discipline) noexcept {
  (void)ioctl(fd, TIOCSETD, &discipline);
  // The read-back decides, not the ioctl's result: a refused change is still true if `discipline`
  // was already attached, and a failed read is false, as an empty optional equals no number.
  return ReadLineDiscipline(fd) == discipline;
}

std::string LineDisciplineName(int discipline) {
  for (const auto& [number, name] : Named) {
    if (number == discipline) return name;
  }
  return "number " + std::to_string(discipline);
}

}  // namespace zorvek::linux_platform
