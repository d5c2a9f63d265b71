#include <cstddef>
#include <span>

#include "platform/linux/LinuxPlatform.h"
#include "run/RunZorvek.h"
#include "run/StorageReserve.h"

int main(int argc, char** argv) {
  const zorvek::StorageReserve reserve;
  zorvek::LinuxPlatform platform;
  return zorvek::RunZorvek(platform, reserve, std::span<char* const>(argv, static_cast<std::size_t>(argc)));
}
