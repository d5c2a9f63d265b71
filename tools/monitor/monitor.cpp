// zorvek-monitor: a virtual calculator that shows and checks the lines
// zorvek sends, or a listener on a real port at the far end of a cable.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "DeviceRun.h"
#include "MonitorOptions.h"
#include "MonitorOutput.h"
#include "VirtualRun.h"
#include "base/Version.h"
#include "base/VisibleText.h"

namespace {

constexpr int UsageStatus = 2;

int Dispatch(const zorvek::monitor::MonitorOptions& options) {
  using zorvek::monitor::MonitorMode;
  switch (options.mode) {
    case MonitorMode::Help:
      zorvek::monitor::Print(zorvek::monitor::UsageText());
      return 0;
    case MonitorMode::Version:
      zorvek::monitor::Print("zorvek-monitor " ZORVEK_VERSION "\n");
      return 0;
    case MonitorMode::Refused:
      zorvek::monitor::PrintError("zorvek-monitor: " + zorvek::VisibleText(options.refusal) + "\n" + zorvek::monitor::UsageText());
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
    zorvek::monitor::PrintError("zorvek-monitor: " + zorvek::VisibleText(failure.what()) + "\n");
    return 1;
  } catch (...) {
    // Caught, so that the stack unwinds and the terminal and port go back.
    zorvek::monitor::PrintError("zorvek-monitor: unexpected failure\n");
    return 1;
  }
}
