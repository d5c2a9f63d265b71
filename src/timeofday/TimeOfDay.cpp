#include "timeofday/TimeOfDay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace zorvek {
namespace {

constexpr int SignificantDigits = 7;

struct DecimalDigits {
  std::string digits;  // no trailing zeros, first digit nonzero
  int exponent = 0;    // power of ten of the last digit
};

// The magnitude's exact decimal value rounded to seven significant digits,
// an exact half away from zero.
DecimalDigits RoundToSevenDigits(float magnitude) {
  // Every single has an exact decimal expansion of well under 120 digits,
  // so this scientific text is the exact value.
  char text[160];
  const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(magnitude),
                                    std::chars_format::scientific, 120);
  std::string_view all(text, static_cast<std::size_t>(result.ptr - text));
  const std::size_t e = all.find('e');
  const char* exponentText = all.data() + e + 1;
  if (*exponentText == '+') ++exponentText;  // from_chars takes no plus sign
  int leadExponent = 0;
  std::from_chars(exponentText, all.data() + all.size(), leadExponent);

  std::string digits;
  digits += all[0];
  digits += all.substr(2, SignificantDigits - 1);
  const bool roundUp = all[2 + SignificantDigits - 1] >= '5';
  if (roundUp) {
    int i = SignificantDigits - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
      digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++leadExponent;
    } else {
      ++digits[static_cast<std::size_t>(i)];
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());
  return {digits, leadExponent - (n - 1)};
}

std::string FixedForm(const DecimalDigits& d) {
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent;
  if (e >= 0) return d.digits + std::string(static_cast<std::size_t>(e), '0');
  if (const int wholeDigits = e + n; wholeDigits >= 1) {
    const auto split = static_cast<std::size_t>(wholeDigits);
    return d.digits.substr(0, split) + "." + d.digits.substr(split);
  }
  const int leadingZeros = -(e + n);
  std::string out(1, '.');
  out.append(static_cast<std::size_t>(leadingZeros), '0');
  out += d.digits;
  return out;
}

std::string ExponentForm(const DecimalDigits& d) {
  const int n = static_cast<int>(d.digits.size());
  std::string out(1, d.digits[0]);
  if (n > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  const int power = d.exponent + n - 1;
  out += power < 0 ? "E-" : "E+";
  const int magnitude = power < 0 ? -power : power;
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}


constexpr float SecondsPerDay = 86400.0f;

}  // namespace

float ReadClock(Platform& platform) {
  const ClockReading reading = platform.ReadLocalTime();
  // Below 2^24, so the count of hundredths is exact as a single and the
  // division rounds once.
  const int hundredths =
      ((reading.hours * 60 + reading.minutes) * 60 + reading.seconds) * 100 + reading.hundredths;
  return static_cast<float>(hundredths) / 100.0f;
}

float WholePart(float x) { return std::floor(x); }

std::string FormatSingle(float x) {
  std::string out(1, std::signbit(x) && x != 0.0f ? '-' : ' ');
  if (x == 0.0f) return out + "0";
  // Never formed from a clock reading; named rather than read as digits.
  if (std::isnan(x)) return " NaN";
  if (std::isinf(x)) return out + "Inf";
  const DecimalDigits d = RoundToSevenDigits(std::fabs(x));
  const int n = static_cast<int>(d.digits.size());
  const bool fixed = d.exponent >= -7 && d.exponent + n <= 7;
  return out + (fixed ? FixedForm(d) : ExponentForm(d));
}

TimeText MakeTimeText(float secondsOfDay) {
  // The fields come from the reading's own whole second by integer
  // arithmetic: dividing the single by 3600 and 60 loses the second for
  // about half of all readings that fall exactly on it.
  const int whole = static_cast<int>(WholePart(secondsOfDay));
  const int hours = whole / 3600;
  const int minutes = whole / 60 % 60;
  const int seconds = whole % 60;
  const float hmsValue = static_cast<float>(hours * 10000 + minutes * 100 + seconds) / 10000.0f;

  std::string text;
  if (hmsValue == 0.0f) {
    text = " .000000";
  } else {
    text = FormatSingle(hmsValue);
    if (text.find('.') == std::string::npos) text += '.';
    text += "0000";
  }
  TimeText out;
  out.length = std::min(text.size(), out.chars.size());
  std::copy_n(text.begin(), out.length, out.chars.begin());
  return out;
}

void PreparedTimeText::PrepareAfter(float wholeSecond) {
  float next = wholeSecond + 1.0f;
  if (next >= SecondsPerDay) next = 0.0f;
  if (next == second_) return;
  second_ = next;
  text_ = MakeTimeText(next);
}

TimeText PreparedTimeText::For(float secondsOfDay) const {
  if (WholePart(secondsOfDay) == second_) return text_;
  return MakeTimeText(secondsOfDay);
}

}  // namespace zorvek
