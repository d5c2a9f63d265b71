#include "VirtualRun.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "LineSummary.h"
#include "MonitorOutput.h"
#include "TerminalKeys.h"
#include "VirtualCalculator.h"
#include "base/VisibleText.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/process/RunWait.h"
#include "platform/linux/process/Signals.h"
#include "timeofday/ClockSyncText.h"

namespace zorvek::monitor {
namespace {

using vcalc::ReceivedLine;
using vcalc::RunResult;

std::string PortLabel(int port) { return "COM" + std::to_string(port); }

class PortWatch {
 public:
  void Show(int port, const ReceivedLine& line) {
    const CheckedLine checked = CheckLine(line);
    summaries_.at(static_cast<std::size_t>(port - 1)).Add(checked);
    Print(shown_.at(static_cast<std::size_t>(port - 1)).Next(checked));
  }

  // A line still waiting for its CR when zorvek ended.
  void ShowUnended(const RunResult& result) {
    for (int port = 1; port <= 2; ++port) {
      const auto& lines = result.Port(port).received.Lines();
      if (!lines.empty() && !lines.back().Ended()) Show(port, lines.back());
    }
  }

  // Each port that had lines; COM1's alone when neither had any.
  void ShowSummaries() {
    for (LineShow& shown : shown_) Print(shown.Flush());
    const bool none = summaries_[0].Lines() == 0 && summaries_[1].Lines() == 0;
    for (int port = 1; port <= 2; ++port) {
      const LineSummary& summary = summaries_.at(static_cast<std::size_t>(port - 1));
      if (summary.Lines() > 0 || (none && port == 1)) Print(FormatSummary(PortLabel(port), summary));
    }
  }

 private:
  std::array<LineSummary, 2> summaries_;
  std::array<LineShow, 2> shown_{LineShow(PortLabel(1)), LineShow(PortLabel(2))};
};

void ShowConsole(const RunResult& result) {
  if (!result.console.empty()) {
    Print("zorvek console:\n");
    for (const std::string& line : result.ConsoleLines("\n")) Print("  " + VisibleText(line) + "\n");
  }
  if (!result.errors.empty()) Print("zorvek stderr:\n");
  std::string_view errors = result.errors;
  while (!errors.empty()) {
    const std::size_t end = std::min(errors.find('\n'), errors.size());
    Print("  " + VisibleText(errors.substr(0, end)) + "\n");
    errors.remove_prefix(std::min(end + 1, errors.size()));
  }
}

int ExitCodeOf(const vcalc::ExitStatus& status) {
  if (status.kind == vcalc::ExitStatus::Kind::Exited) return status.code;
  return 128 + status.signal;
}

// Installed, zorvek stands beside the monitor; in the build tree it is the
// one built with it.
std::string DefaultZorvek() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path beside = self.parent_path() / "zorvek";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return ZORVEK_BINARY;
}

}  // namespace

int RunAgainstVirtualPorts(const MonitorOptions& options) {
  vcalc::RunOptions run;
  run.program = options.zorvek.empty() ? DefaultZorvek() : options.zorvek;
  run.arguments = options.zorvekArguments;
  run.timeout = std::chrono::milliseconds(0);  // a /N-1 run goes on until stopped
  PortWatch watch;
  run.onLine = [&watch](int port, const ReceivedLine& line) { watch.Show(port, line); };
  // A stop becomes a key for zorvek, so that a /N-1 run ends the way it
  // would for a user and zorvek's exit status still shows; the look for it
  // does what job control asks too.
  linux_platform::RunSignals signals(linux_platform::ClosedPipe::RequestsAStop);
  std::optional<TerminalKeys> keys;
  linux_platform::RunWait wait(signals, [&keys](linux_platform::JobTurn turn) {
    if (keys) keys->Turn(turn);
  });
  const WritesWaitIn writes(wait);
  run.stopWanted = [&wait] { return wait.StopRequested(); };

  vcalc::VirtualCalculator calculator;
  // Keys typed here reach zorvek as they would its own terminal.
  keys.emplace(STDIN_FILENO);
  run.typed = [&keys] { return keys->Typed(); };
  Print("COM1 is " + calculator.SerialPath(1) + ", COM2 is " + calculator.SerialPath(2) +
        (keys->Active() ? "; keys typed here go to zorvek\n" : "\n"));
  const RunResult result = calculator.Run(run);
  keys.reset();  // the terminal is back as found before anything more is shown
  watch.ShowUnended(result);
  watch.ShowSummaries();
  Print(DescribeClockSync(linux_platform::ReadKernelClockSync()) + "\n");
  ShowConsole(result);
  Print("zorvek: " + result.status.Describe() + "\n");
  return ExitCodeOf(result.status);
}

}  // namespace zorvek::monitor
