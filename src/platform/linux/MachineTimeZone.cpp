#include "platform/linux/MachineTimeZone.h"

#include <time.h>

#include <cstdlib>

namespace zorvek::linux_platform {
namespace {

// Where the C library looks when TZ is unset.
constexpr const char* ZoneFile = "/etc/localtime";

struct stat Look() noexcept {
  struct stat file {};
  if (stat(ZoneFile, &file) != 0) return {};
  return file;
}

// A mode of 0 stands for no file.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_mode == b.st_mode && a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

MachineTimeZone::MachineTimeZone() : followed_(std::getenv("TZ") == nullptr) {
  if (followed_) seen_ = Look();
}

void MachineTimeZone::LoadIfChanged() noexcept {
  if (!followed_) return;
  const struct stat now = Look();
  if (SameFile(now, seen_)) return;
  seen_ = now;
  // Anything but a file, or no file, could hold the load for ever (a FIFO)
  // while the port is held; the zone loaded before stays.
  if (now.st_mode != 0 && !S_ISREG(now.st_mode)) return;
  tzset();
}

}  // namespace zorvek::linux_platform
