// zorvek-monitor: a virtual calculator that shows and checks the lines
// zorvek sends, or a listener on a real port at the far end of a cable.
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "DeviceRun.h"
#include "MonitorOptions.h"
#include "VirtualRun.h"

namespace {

constexpr int UsageStatus = 2;

int Dispatch(const zorvek::monitor::MonitorOptions& options) {
  using zorvek::monitor::MonitorMode;
  switch (options.mode) {
    case MonitorMode::Help:
      std::fputs(zorvek::monitor::UsageText().c_str(), stdout);
      return 0;
    case MonitorMode::Version:
      std::puts("zorvek-monitor " ZORVEK_VERSION);
      return 0;
    case MonitorMode::Refused:
      std::fprintf(stderr, "zorvek-monitor: %s\n%s", options.refusal.c_str(), zorvek::monitor::UsageText().c_str());
      return UsageStatus;
    case MonitorMode::Device:
      return zorvek::monitor::ListenOnRealPort(options);
    case MonitorMode::VirtualPorts:
      break;
  }
  return zorvek::monitor::RunAgainstVirtualPorts(options);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  try {
    return Dispatch(zorvek::monitor::ParseMonitorOptions(words));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "zorvek-monitor: %s\n", failure.what());
    return 1;
  }
}
