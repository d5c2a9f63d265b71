// FormatSingle against the single's exact decimal value: printf prints the
// value as a double with far more digits than any single needs, and the
// reference rounds that to seven digits by integer arithmetic.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzFinding.h"
#include "timeofday/TimeOfDay.h"

namespace {

using zorvek::fuzz::Finding;

// Every single's exact expansion has fewer significant digits than this.
constexpr int PrintedDigits = 160;
constexpr int ExactDigits = 120;

std::string LaidOut(const std::string& digits, int e) {
  const int n = static_cast<int>(digits.size());
  if (e >= -7 && e + n <= 7) {
    if (e >= 0) return digits + std::string(static_cast<std::size_t>(e), '0');
    const auto whole = static_cast<std::size_t>(std::max(e + n, 0));
    std::string text = digits.substr(0, whole);
    text += '.';
    if (e + n < 0) text.append(static_cast<std::size_t>(-(e + n)), '0');
    text.append(digits, whole);
    return text;
  }
  std::string text(1, digits[0]);
  if (n > 1) {
    text += '.';
    text.append(digits, 1);
  }
  char power[16];
  std::snprintf(power, sizeof power, "E%c%02d", e + n - 1 < 0 ? '-' : '+', std::abs(e + n - 1));
  return text + power;
}

std::string Reference(float x, std::string_view input) {
  if (x == 0.0f) return " 0";
  char text[PrintedDigits + 16];
  std::snprintf(text, sizeof text, "%.*e", PrintedDigits, std::fabs(static_cast<double>(x)));
  // text is d.ddd...e+XX; digits past ExactDigits must all be zero.
  const char* exponent = std::strchr(text, 'e');
  for (const char* p = text + 2 + ExactDigits; p < exponent; ++p) {
    if (*p != '0') Finding("the reference's expansion is not exact", input);
  }
  std::int64_t firstEight = text[0] - '0';
  for (int k = 2; k < 9; ++k) firstEight = firstEight * 10 + (text[k] - '0');
  int lead = std::atoi(exponent + 1);
  std::int64_t seven = firstEight / 10 + (firstEight % 10 >= 5 ? 1 : 0);
  if (seven == 10000000) {
    seven = 1000000;
    ++lead;
  }
  int e = lead - 6;
  for (; seven % 10 == 0; seven /= 10) ++e;
  std::string signed_(1, x < 0.0f ? '-' : ' ');
  signed_ += LaidOut(std::to_string(seven), e);
  return signed_;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size != sizeof(float)) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  float x = 0.0f;
  std::memcpy(&x, data, sizeof x);
  const std::string text = zorvek::FormatSingle(x);
  // NaN and infinities never reach it; they need only not crash.
  if (!std::isfinite(x)) return 0;
  const std::string expected = Reference(x, input);
  if (text != expected) {
    char value[64];
    std::snprintf(value, sizeof value, "%.9g", static_cast<double>(x));
    std::string what = "FormatSingle(";
    for (const std::string_view part : {std::string_view(value), std::string_view(") gave \""), std::string_view(text),
                                        std::string_view("\", the reference \""), std::string_view(expected),
                                        std::string_view("\"")}) {
      what += part;
    }
    Finding(what, input);
  }
  return 0;
}
