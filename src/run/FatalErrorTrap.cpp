#include "run/FatalErrorTrap.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "base/ErrorTable.h"
#include "base/NumberedError.h"
#include "base/VisibleText.h"
#include "cmdline/NumberRules.h"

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
    platform.WriteConsole(report);
  } catch (...) {
    // Nothing is left to report with.
  }
}

// Made without the heap: it is what is said when the heap has run out.
void WriteBareNumber(Platform& platform, int number) noexcept {
  std::array<char, 128> line{};
  std::size_t used = 0;
  const auto put = [&](std::string_view part) {
    const std::size_t n = std::min(part.size(), line.size() - used);
    part.copy(line.data() + used, n);
    used += n;
  };
  std::array<char, 12> digits{};
  const auto [end, ignored] = std::to_chars(digits.data(), digits.data() + digits.size(), number);
  put("zorvek: error ");
  put({digits.data(), static_cast<std::size_t>(end - digits.data())});
  put(": ");
  put(ErrorMessage(number));
  put("\n");
  platform.WriteDiagnostic({line.data(), used});
}

void WriteDetail(Platform& platform, const NumberedError& failure) noexcept {
  if (failure.Detail().empty()) {
    WriteBareNumber(platform, failure.Number());
    return;
  }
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
