/*
 * Sorts character devices by major and minor number, with sysfs as the fallback for numbers that
 * no fixed rule settles. ListedAsTerminal supplies that sysfs answer, which the caller passes to
 * KindOfCharDevice as a plain flag, so the sorting itself touches no file.
 */
#include "platform/linux/CharDeviceKind.h"

#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

namespace zorvek::linux_platform {
namespace {

constexpr unsigned TtyAuxMajor = 5;  // 5:0 /dev/tty, 5:1 /dev/console, 5:2 /dev/ptmx
constexpr unsigned VirtualConsoleMajor = 4;
constexpr unsigned LastVirtualConsoleMinor = 63;
constexpr unsigned LegacyPtyMasterMajor = 2;

bool InRange(unsigned value, unsigned first, unsigned last) { return value >= first && value <= last; }

}  // namespace

CharDeviceKind KindOfCharDevice(unsigned major, unsigned minor, bool listedAsTerminal) {
  if (major == TtyAuxMajor && minor == 0) return CharDeviceKind::ControllingTerminal;
  if (major == TtyAuxMajor && minor == 1) return CharDeviceKind::SystemConsole;
  if (major == TtyAuxMajor && minor == 2) return CharDeviceKind::TerminalMaster;
  if (major == LegacyPtyMasterMajor || InRange(major, 128, 135)) return CharDeviceKind::TerminalMaster;
  // Major 4 is shared, so the minor decides: 4:63 is a virtual console even when listed as a
  // terminal, while 4:64 falls through and is a port only if listed.
  if (major == VirtualConsoleMajor && minor <= LastVirtualConsoleMinor) {
    return CharDeviceKind::VirtualConsole;
  }
  if (IsPtySlaveMajor(major)) return CharDeviceKind::Port;
  return listedAsTerminal ? CharDeviceKind::Port : CharDeviceKind::OtherDevice;
}

bool IsPtySlaveMajor(unsigned major) { return InRange(major, 136, 143); }

bool ListedAsTerminal(unsigned major, unsigned minor) {
  const std::string entry = "/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(minor);
  std::array<char, 512> target{};
  const ssize_t n = readlink(entry.c_str(), target.data(), target.size() - 1);
  // A failed or empty read counts as not listed. readlink adds no terminating null, so the search
  // below is bounded by n.
  if (n <= 0) return false;
  // e.g. ../../devices/pci0000:00/.../ttyUSB0/tty/ttyUSB0
  return std::string_view(target.data(), static_cast<std::size_t>(n)).find("/tty/") != std::string_view::npos;
}

}  // namespace zorvek::linux_platform
