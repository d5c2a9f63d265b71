#include "run/FatalErrorTrap.h"

#include <string>

#include "cmdline/FormatLong.h"
#include "run/ErrorTable.h"
#include "run/NumberedError.h"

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

}  // namespace

void FatalErrorTrap(Platform& platform, Console& console, int number) noexcept {
  try {
    console.WriteConsoleText("FATAL: Error during program execution [");
    console.WriteConsoleText(FormatLong(number) + " ");
    console.WriteConsoleLine("]");
  } catch (const NumberedError& again) {
    WriteDefaultReport(platform, again.Number(), number);
  } catch (...) {
    WriteDefaultReport(platform, error::OutOfMemory, number);
  }
}

}  // namespace zorvek
