#include "VirtualRun.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "LineSummary.h"
#include "MonitorOutput.h"
#include "StopSignals.h"
#include "VirtualCalculator.h"
#include "VisibleText.h"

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
    std::fputs(FormatLine(PortLabel(port), checked).c_str(), stdout);
    std::fflush(stdout);
  }

  // A line still waiting for its CR when zorvek ended.
  void ShowUnended(const RunResult& result) {
    for (int port = 1; port <= 2; ++port) {
      const auto& lines = result.Port(port).received.Lines();
      if (!lines.empty() && !lines.back().Ended()) Show(port, lines.back());
    }
  }

  // COM1's summary always; COM2's when anything arrived there.
  void ShowSummaries() const {
    for (int port = 1; port <= 2; ++port) {
      const LineSummary& summary = summaries_.at(static_cast<std::size_t>(port - 1));
      if (port == 1 || summary.Lines() > 0) std::fputs(FormatSummary(PortLabel(port), summary).c_str(), stdout);
    }
  }

 private:
  std::array<LineSummary, 2> summaries_;
};

void ShowConsole(const RunResult& result) {
  if (!result.console.empty()) {
    std::printf("zorvek console:\n");
    for (const std::string& line : result.ConsoleLines("\n")) std::printf("  %s\n", vcalc::VisibleText(line).c_str());
  }
  if (!result.errors.empty()) std::printf("zorvek stderr:\n%s", result.errors.c_str());
}

int ExitCodeOf(const vcalc::ExitStatus& status) {
  if (status.kind == vcalc::ExitStatus::Kind::Exited) return status.code;
  return 128 + status.signal;
}

}  // namespace

int RunAgainstVirtualPorts(const MonitorOptions& options) {
  vcalc::RunOptions run;
  run.program = options.zorvek.empty() ? ZORVEK_BINARY : options.zorvek;
  run.arguments = options.zorvekArguments;
  run.timeout = std::chrono::milliseconds(0);  // a /N-1 run goes on until stopped
  PortWatch watch;
  run.onLine = [&watch](int port, const ReceivedLine& line) { watch.Show(port, line); };
  // A stop becomes a key for zorvek, so that a /N-1 run ends the way it
  // would for a user and zorvek's exit status still shows.
  const StopSignals stops;
  run.stopWanted = [] { return StopSignals::Wanted(); };

  vcalc::VirtualCalculator calculator;
  std::printf("COM1 is %s, COM2 is %s\n", calculator.SerialPath(1).c_str(), calculator.SerialPath(2).c_str());
  std::fflush(stdout);
  const RunResult result = calculator.Run(run);
  watch.ShowUnended(result);
  watch.ShowSummaries();
  ShowConsole(result);
  std::printf("zorvek: %s\n", result.status.Describe().c_str());
  return ExitCodeOf(result.status);
}

}  // namespace zorvek::monitor
