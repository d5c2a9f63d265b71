#include <string_view>
#include <vector>

#include "platform/linux/LinuxPlatform.h"
#include "run/RunZorvek.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  zorvek::LinuxPlatform platform;
  return zorvek::RunZorvek(platform, words);
}
