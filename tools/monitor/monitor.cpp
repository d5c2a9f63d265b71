// Runs zorvek against a virtual calculator and shows each line it sends as
// it arrives, with its arrival time and its lateness after the second.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "VirtualCalculator.h"
#include "VisibleText.h"

namespace {

using zorvek::vcalc::ExitStatus;
using zorvek::vcalc::ReceivedLine;
using zorvek::vcalc::RunOptions;
using zorvek::vcalc::RunResult;
using zorvek::vcalc::VirtualCalculator;
using zorvek::vcalc::VisibleText;

constexpr int UsageStatus = 2;

volatile sig_atomic_t interrupted = 0;

void NoteInterrupt(int) { interrupted = 1; }

// Ctrl+C on the monitor becomes a key for zorvek, so that a /N-1 run ends
// the way it would for a user and zorvek's exit status still shows.
void PassInterruptAsKey(RunOptions& options) {
  struct sigaction action {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  options.stopWanted = [] { return interrupted != 0; };
}

void PrintUsage() {
  std::fprintf(stderr, "usage: zorvek-monitor [--zorvek PATH] -- [zorvek arguments...]\n");
}

// False when the command line is not understood.
bool ParseArguments(int argc, char** argv, RunOptions& options) {
  options.program = ZORVEK_BINARY;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") {
      ++i;
      break;
    }
    if (argument == "--zorvek" && i + 1 < argc) {
      options.program = argv[++i];
    } else {
      return false;
    }
  }
  options.arguments.assign(argv + i, argv + argc);
  return true;
}

std::string LocalTime(const timespec& at) {
  tm local{};
  localtime_r(&at.tv_sec, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%06ld", local.tm_hour, local.tm_min, local.tm_sec,
                at.tv_nsec / 1000);
  return text;
}

void ShowLine(int port, const ReceivedLine& line) {
  const double offsetMs = static_cast<double>(line.firstByte.tv_nsec) / 1e6;
  std::printf("COM%d  %s  +%7.3f ms  \"%s\"\n", port, LocalTime(line.firstByte).c_str(), offsetMs,
              VisibleText(line.bytes).c_str());
  std::fflush(stdout);
}

void ShowUnendedLines(const RunResult& result) {
  for (int port = 1; port <= 2; ++port) {
    const std::vector<ReceivedLine>& lines = result.Port(port).received.Lines();
    if (!lines.empty() && !lines.back().Ended()) ShowLine(port, lines.back());
  }
}

void ShowConsole(const RunResult& result) {
  if (!result.console.empty()) {
    std::printf("zorvek console:\n");
    for (const std::string& line : result.ConsoleLines("\n")) std::printf("  %s\n", VisibleText(line).c_str());
  }
  if (!result.errors.empty()) std::printf("zorvek stderr:\n%s", result.errors.c_str());
}

int ExitCodeOf(const ExitStatus& status) {
  if (status.kind == ExitStatus::Kind::Exited) return status.code;
  return 128 + status.signal;
}

}  // namespace

int main(int argc, char** argv) {
  RunOptions options;
  if (!ParseArguments(argc, argv, options)) {
    PrintUsage();
    return UsageStatus;
  }
  options.timeout = std::chrono::milliseconds(0);  // a /N-1 run goes on until killed
  options.onLine = ShowLine;
  PassInterruptAsKey(options);
  try {
    VirtualCalculator calculator;
    std::printf("COM1 is %s, COM2 is %s\n", calculator.SerialPath(1).c_str(), calculator.SerialPath(2).c_str());
    std::fflush(stdout);
    const RunResult result = calculator.Run(options);
    ShowUnendedLines(result);
    ShowConsole(result);
    std::printf("zorvek: %s\n", result.status.Describe().c_str());
    return ExitCodeOf(result.status);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "zorvek-monitor: %s\n", failure.what());
    return 1;
  }
}
