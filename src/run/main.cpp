/*
 * Secures spare heap before building the platform, then either ends for want of it or runs the
 * tool.
 */
#include <cstddef>
#include <span>

#include "platform/linux/LinuxPlatform.h"
#include "run/RunZorvek.h"

int main(int argc, char** argv) {
  const zorvek::StorageReserve reserve;
  zorvek::LinuxPlatform platform;
  if (!reserve.Held()) return zorvek::EndWithoutStorage(platform);
  return zorvek::RunZorvek(platform, std::span<char* const>(argv, static_cast<std::size_t>(argc)));
}
