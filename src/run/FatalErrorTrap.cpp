#include "run/FatalErrorTrap.h"

#include <string>

#include "base/ErrorTable.h"
#include "base/NumberedError.h"
#include "base/VisibleText.h"
#include "cmdline/FormatLong.h"

namespace zorvek {
namespace {

// Written straight to the platform: the console writes are what failed.
void WriteDefaultReport(Platform& platform, int failure, int reported) noexcept {
  try {
    const std::string_view lineEnd = platform.ConsoleIsScreen() ? "\n" : "\r\n";
    std::string report(lineEnd);
    report += ErrorMessage(failure);
    report += " in the fatal-error trap, reporting error ";
    report += std::to_string(reported);
    report += lineEnd;
    (void)platform.WriteConsole(report);
  } catch (...) {
    // Nothing is left to report with.
  }
}

void WriteDetail(Platform& platform, const NumberedError& failure) noexcept {
  try {
    platform.WriteDiagnostic("zorvek: " + FailureExplanation(failure) + "\n");
  } catch (...) {
    // The console line has been written; standard error is only extra.
  }
}

}  // namespace

std::string FailureExplanation(const NumberedError& failure) {
  if (failure.Detail().empty()) {
    return "error " + std::to_string(failure.Number()) + ": " + std::string(ErrorMessage(failure.Number()));
  }
  // Details carry paths, process names and typed options: texts from
  // outside, which must neither drive the terminal nor break the line.
  return VisibleText(failure.Detail());
}

void FatalErrorTrap(Platform& platform, Console& console, const NumberedError& failure) noexcept {
  const int number = failure.Number();
  try {
    console.WriteConsoleText("FATAL: Error during program execution [");
    console.WriteConsoleText(FormatLong(number) + " ");
    console.WriteConsoleLine("]");
  } catch (const NumberedError& again) {
    WriteDefaultReport(platform, again.Number(), number);
  } catch (...) {
    WriteDefaultReport(platform, error::OutOfMemory, number);
  }
  WriteDetail(platform, failure);
}

}  // namespace zorvek
