// ParseNumber against a second reading of the same text: the blanks are
// squeezed out first, the kept digits and the exponent are handed to strtod
// as plain "digits e exponent", and radix numbers are sized by bit length.
// Values must agree bit for bit, errors by number; RoundToLong and
// FormatLong are checked on every value that comes out.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzFinding.h"
#include "base/NumberedError.h"
#include "cmdline/NumberRules.h"

namespace {

using zorvek::fuzz::Finding;
namespace error = zorvek::error;

// When error is not 0 the value carries no meaning, and the readers below leave it at 0.0.
struct Outcome {
  int error = 0;  // 0 when a value came out
  double value = 0.0;
};

// Two errors match by number alone, and an error never matches a value. Values compare by their
// bits, since == on doubles would take 0.0 and -0.0 as equal.
bool operator==(const Outcome& a, const Outcome& b) {
  if (a.error != 0 || b.error != 0) return a.error == b.error;
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::memcpy(&x, &a.value, sizeof x);
  std::memcpy(&y, &b.value, sizeof y);
  return x == y;
}

std::string Describe(const Outcome& o) {
  if (o.error != 0) return "error " + std::to_string(o.error);
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a)", o.value, o.value);
  return text;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the digits as written, with their sign, lie from -limit to limit - 1.
bool WrittenFits(std::string_view digits, bool negative, std::uint64_t limit) {
  // Leading zeros go first so that the length test counts significant digits only; a text of
  // zeros, or of nothing, is 0 and fits.
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return true;
  digits.remove_prefix(first);
  // Both limits in use have at most ten digits, so thirteen cannot fit, and the cut keeps stoull
  // from overflowing. With the limit 32768, "-32768" fits and "32768" does not.
  if (digits.size() > 12) return false;
  const std::uint64_t magnitude = std::stoull(std::string(digits));
  return negative ? magnitude <= limit : magnitude < limit;
}

Outcome ReferenceDecimal(std::string_view text) {
  std::string c;  // what is left once every blank is gone, upper-cased
  for (const char ch : text) {
    if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') c += Upper(ch);
  }
  // The closing NUL matches none of the tests below, so each scan stops on it, and mark is NUL
  // when nothing follows the number.
  c += '\0';
  std::size_t i = 0;
  const bool negative = c[i] == '-';
  if (c[i] == '+' || c[i] == '-') ++i;
  std::string digits;
  long long beforePoint = 0;
  bool point = false;
  // A second point ends the number, as any other character does. beforePoint counts leading zeros
  // too; scale takes them off again.
  for (;; ++i) {
    if (IsDigit(c[i])) {
      digits += c[i];
      if (!point) ++beforePoint;
    } else if (c[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  const bool exponentWritten = c[i] == 'E' || c[i] == 'D';
  long long exponent = 0;
  if (exponentWritten) {
    ++i;
    const bool exponentNegative = c[i] == '-';
    if (c[i] == '+' || c[i] == '-') ++i;
    // The cap keeps a long run of exponent digits from overflowing, yet lies far beyond what 255
    // characters of digits could bring back into a double's range.
    for (; IsDigit(c[i]); ++i) exponent = std::min(exponent * 10 + (c[i] - '0'), 10000000LL);
    if (exponentNegative) exponent = -exponent;
  }
  const char mark = c[i];

  Outcome out;
  const std::size_t zeros = digits.find_first_not_of('0');
  // Without a nonzero digit the value stays 0.0 whatever the sign, so "-0" is expected as positive
  // zero, which the bitwise comparison tells from -0.0.
  if (zeros != std::string::npos) {
    // Digits past the eighteenth significant one are dropped, not rounded; scale still counts
    // their places.
    const std::string kept = digits.substr(zeros, 18);
    // For "0012.5E3" the digits are 00125, beforePoint is 4, zeros 2 and kept "125", so scale is 3
    // + 4 - 2 - 3 = 2 and strtod reads "125e2", which is 12500.
    const long long scale = exponent + beforePoint - static_cast<long long>(zeros) -
                            static_cast<long long>(kept.size());
    const std::string plain = kept + "e" + std::to_string(scale);
    const double magnitude = std::strtod(plain.c_str(), nullptr);
    // DBL_MAX itself counts as overflow, as does strtod's infinity. This comes before the mark
    // tests, so "1E400%" is Overflow, not TypeMismatch.
    if (magnitude >= DBL_MAX) return {error::Overflow, 0.0};
    out.value = negative ? -magnitude : magnitude;
  }
  const bool integerForm = !digits.empty() && !point && !exponentWritten;
  // A mark after no digits at all is a mismatch too, as integerForm asks for at least one.
  if (mark == '%' && !(integerForm && WrittenFits(digits, negative, 32768))) return {error::TypeMismatch, 0.0};
  if (mark == '&' && !(integerForm && WrittenFits(digits, negative, 2147483648ULL))) return {error::TypeMismatch, 0.0};
  return out;
}

int DigitOf(char c, int base) {
  c = Upper(c);
  // 99 is above either base, so a character that is no digit ends up as -1, as does '9' in base 8.
  const int d = IsDigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
  return d < base ? d : -1;
}

int BitLength(int d) {
  int bits = 0;
  for (; d != 0; d >>= 1) ++bits;
  return bits;
}

// Empty when the text leaves the value to the implementation (more than 32
// bits of digits with a mark other than "&").
std::optional<Outcome> ReferenceRadix(std::string_view text) {
  // The text starts after the "&". Blanks are not removed here, so one of them ends the digits and
  // becomes the mark.
  std::size_t p = 0;
  const char select = p < text.size() ? Upper(text[p]) : '\0';
  const int base = select == 'H' ? 16 : 8;
  if (select == 'H' || select == 'O') ++p;
  const bool negative = p < text.size() && text[p] == '-';
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
  std::string digits;
  for (; p < text.size() && DigitOf(text[p], base) >= 0; ++p) digits += text[p];
  const char mark = p < text.size() ? text[p] : '\0';

  const std::size_t first = digits.find_first_not_of('0');
  const std::string significant = first == std::string::npos ? "" : digits.substr(first);
  const int bitsPerDigit = base == 16 ? 4 : 3;
  // Only the leading digit can use fewer bits than its full share: "1FF" in base 16 is 4 * 2 + 1 =
  // 9 bits, and "37777777777" in base 8 is 3 * 10 + 2 = 32.
  const long long bits = significant.empty() ? 0
                         : bitsPerDigit * static_cast<long long>(significant.size() - 1) +
                               BitLength(DigitOf(significant[0], base));
  const bool anyDigit = !digits.empty();
  if (bits > 32) {
    if (mark == '&') return Outcome{error::TypeMismatch, 0.0};
    return std::nullopt;
  }
  const std::uint64_t magnitude = significant.empty() ? 0 : std::stoull(significant, nullptr, base);
  // The minus wraps modulo 2^32, so "&H-1" gives the pattern FFFFFFFF and the value -1.
  const auto pattern = static_cast<std::uint32_t>(negative ? (0 - magnitude) : magnitude);
  // A pattern of 16 bits or fewer is read as a signed 16-bit number unless the mark is "&":
  // "&HFFFF" is -1, "&HFFFF&" is 65535.
  const std::int64_t value = mark != '&' && pattern <= 0xFFFF ? static_cast<std::int16_t>(pattern)
                                                              : static_cast<std::int32_t>(pattern);
  if (mark == '%' && !(anyDigit && value >= -32768 && value <= 32767)) return Outcome{error::TypeMismatch, 0.0};
  // The "&" mark is judged by the magnitude as written, not by the wrapped value: "&HFFFFFFFF" is
  // -1, but "&HFFFFFFFF&" is a mismatch.
  const bool writtenFits = negative ? magnitude <= 2147483648ULL : magnitude < 2147483648ULL;
  if (mark == '&' && !(anyDigit && writtenFits)) return Outcome{error::TypeMismatch, 0.0};
  return Outcome{0, static_cast<double>(value)};
}

std::optional<Outcome> Reference(std::string_view text) {
  text = text.substr(0, 255);
  text = text.substr(0, text.find('\0'));
  // A carriage return is not skipped here, so "\r&H10" goes to the decimal reading, which finds no
  // digits before the "&" and expects TypeMismatch.
  const std::size_t pos = text.find_first_not_of(std::string_view(" \t\n"));
  if (pos == std::string_view::npos) return Outcome{};
  if (text[pos] == '&') return ReferenceRadix(text.substr(pos + 1));
  return ReferenceDecimal(text.substr(pos));
}

// Anything but a numbered error is a finding; which number is the caller's.
[[noreturn]] void UnexpectedException(std::string_view input) {
  // Call this from inside a handler only: the bare throw raises the current exception again to
  // learn its type, and with none active it would end the process.
  try {
    throw;
  } catch (const std::exception& e) {
    Finding(std::string("exception: ") + e.what(), input);
  } catch (...) {
    Finding("an exception of unknown type", input);
  }
}

Outcome Tool(std::string_view text) {
  try {
    // ParseNumber gets the whole input; the cuts at 255 bytes and at the first NUL are made in
    // Reference alone, so the tool has to arrive at the same result unaided.
    return {0, zorvek::ParseNumber(text)};
  } catch (const zorvek::NumberedError& e) {
    return {e.Number(), 0.0};
  } catch (...) {
    UnexpectedException(text);
  }
}

void CheckRounding(double value, std::string_view input) {
  const double nearest = std::nearbyint(value);  // the default mode: ties to even
  // The range is tested after rounding: 2147483647.5 rounds to 2147483648 and must raise Overflow,
  // while -2147483648.5 rounds to -2147483648 and fits.
  const bool fits = nearest >= -2147483648.0 && nearest <= 2147483647.0;
  std::int32_t rounded = 0;
  try {
    rounded = zorvek::RoundToLong(value);
  } catch (const zorvek::NumberedError& e) {
    if (fits || e.Number() != error::Overflow) Finding("RoundToLong raised for " + Describe({0, value}), input);
    return;
  } catch (...) {
    UnexpectedException(input);
  }
  // fits is tested first because casting a double outside the 32-bit range is undefined.
  if (!fits || rounded != static_cast<std::int32_t>(nearest)) {
    Finding("RoundToLong gave " + std::to_string(rounded) + " for " + Describe({0, value}), input);
  }
  char expected[16];
  // The blank flag puts a space where a minus would stand: 5 is " 5" and -5 is "-5".
  std::snprintf(expected, sizeof expected, "% d", rounded);
  if (zorvek::FormatLong(rounded) != expected) Finding("FormatLong of " + std::to_string(rounded), input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Outcome tool = Tool(input);
  const std::optional<Outcome> reference = Reference(input);
  if (reference && !(tool == *reference)) {
    Finding("ParseNumber gave " + Describe(tool) + ", the reference " + Describe(*reference), input);
  }
  // A value left to the implementation must still be a 32-bit whole number.
  if (!reference && tool.error == 0 &&
      (tool.value != std::trunc(tool.value) || std::fabs(tool.value) > 2147483648.0)) {
    Finding("radix value " + Describe(tool) + " is no 32-bit whole number", input);
  }
  // This also runs for radix values the reference left open.
  if (tool.error == 0) CheckRounding(tool.value, input);
  return 0;
}
