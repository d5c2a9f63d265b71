#include "run/FatalErrorTrap.h"

#include <string>

#include "cmdline/FormatLong.h"
#include "run/ErrorTable.h"
#include "run/NumberedError.h"

namespace zorvek {
namespace {

// Written straight to the platform: the console writes are what failed.
void WriteDefaultReport(Platform& platform, int number) noexcept {
  const std::string_view lineEnd = platform.ConsoleIsScreen() ? "\n" : "\r\n";
  std::string report(lineEnd);
  report += ErrorMessage(number);
  report += " while reporting a fatal error";
  report += lineEnd;
  (void)platform.WriteConsole(report);
}

}  // namespace

void FatalErrorTrap(Platform& platform, Console& console, int number) noexcept {
  try {
    console.WriteConsoleText("FATAL: Error during program execution [");
    console.WriteConsoleText(FormatLong(number) + " ");
    console.WriteConsoleLine("]");
  } catch (const NumberedError& again) {
    WriteDefaultReport(platform, again.Number());
  } catch (...) {
    WriteDefaultReport(platform, error::OutOfMemory);
  }
}

}  // namespace zorvek
