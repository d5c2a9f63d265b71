#include "cmdline/NumberRules.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "base/RunSettings.h"
#include "base/NumberedError.h"

namespace zorvek {
namespace {

// What the decimal and radix readers found, for the type-mark check. Both
// start at the given position of an already limited text.
struct NumberReading {
  double value = 0.0;
  bool integerForm = false;  // at least one digit, no point, no exponent
  bool fitsShort = false;    // value from -32768 to 32767
  bool fitsLong = false;     // value as written from -2147483648 to 2147483647
  char mark = '\0';          // the character right after the number, NUL at the end
};

// Decimal numbers: blanks are skipped everywhere, only the first 18
// significant digits count, and the standard library does the correctly
// rounded conversion of those digits and the exponent.
constexpr std::size_t SignificantDigits = 18;
// Far beyond any exponent a double can use, so saturating here never
// changes the result, even with 255 digits moving the point.
constexpr long ExponentCap = 100000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class DecimalScanner {
 public:
  DecimalScanner(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

  // The next character that is not a blank, upper-cased; NUL at the end.
  char Peek() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? UpperCased(text_[pos_]) : '\0';
  }
  void Take() { ++pos_; }

  bool TakeSign() {
    const char c = Peek();
    if (c == '+' || c == '-') Take();
    return c == '-';
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  std::string_view text_;
  std::size_t pos_;
};

struct Mantissa {
  std::string digits;  // significant digits kept, no leading zeros
  long pointPlace = 0;  // the value is 0.digits times 10 to this power
  bool anyDigit = false;
  bool point = false;
};

Mantissa ReadMantissa(DecimalScanner& scan) {
  Mantissa m;
  for (char c = scan.Peek();; c = scan.Peek()) {
    if (c == '.' && !m.point) {
      m.point = true;
    } else if (IsDigit(c)) {
      m.anyDigit = true;
      if (m.digits.empty() && c == '0') {
        if (m.point) --m.pointPlace;
      } else {
        if (m.digits.size() < SignificantDigits) m.digits += c;
        if (!m.point) ++m.pointPlace;
      }
    } else {
      return m;
    }
    scan.Take();
  }
}

// The exponent after E or D; a letter without digits means 0.
long ReadExponent(DecimalScanner& scan) {
  const bool negative = scan.TakeSign();
  long exponent = 0;
  for (char c = scan.Peek(); IsDigit(c); c = scan.Peek()) {
    exponent = std::min(exponent * 10 + (c - '0'), ExponentCap);
    scan.Take();
  }
  return negative ? -exponent : exponent;
}

[[noreturn]] void RaiseTooLarge() {
  throw NumberedError(error::Overflow, "the number is too large to be read (beyond about 1.8E+308)");
}

double Magnitude(const Mantissa& m, long exponent) {
  if (m.digits.empty()) return 0.0;
  const long order = m.pointPlace + exponent;
  const std::string text =
      m.digits + 'E' + std::to_string(order - static_cast<long>(m.digits.size()));
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (order > 0) RaiseTooLarge();
    return 0.0;
  }
  if (!(value < DBL_MAX)) RaiseTooLarge();
  return value;
}

NumberReading ReadDecimalNumber(std::string_view text, std::size_t pos) {
  DecimalScanner scan(text, pos);
  const bool negative = scan.TakeSign();
  const Mantissa mantissa = ReadMantissa(scan);
  bool exponentWritten = false;
  long exponent = 0;
  const char letter = scan.Peek();
  if (letter == 'E' || letter == 'D') {
    exponentWritten = true;
    scan.Take();
    exponent = ReadExponent(scan);
  }
  NumberReading reading;
  const double magnitude = Magnitude(mantissa, exponent);
  // Only zeros give +0 whatever the sign; an underflow keeps its sign.
  reading.value = mantissa.digits.empty() || !negative ? magnitude : -magnitude;
  reading.integerForm = mantissa.anyDigit && !mantissa.point && !exponentWritten;
  reading.fitsShort = reading.value >= -32768.0 && reading.value <= 32767.0;
  reading.fitsLong = reading.value >= -2147483648.0 && reading.value <= 2147483647.0;
  reading.mark = scan.Peek();
  return reading;
}

// &H and &O numbers. Nothing is skipped after the "&". Digits beyond 32
// bits keep the low 32 bits of the magnitude (the value wraps round in
// two's complement); the exact size is still tracked for the "&" mark.
constexpr std::uint64_t MagnitudeCap = std::uint64_t{1} << 33;

// The value of c as a digit of base, or -1.
int DigitValue(char c, int base) {
  c = UpperCased(c);
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

int TakeBase(std::string_view text, std::size_t& pos) {
  const char c = pos < text.size() ? UpperCased(text[pos]) : '\0';
  if (c == 'H') {
    ++pos;
    return 16;
  }
  if (c == 'O') ++pos;
  // Any other character is the first one of the digits.
  return 8;
}

NumberReading ReadRadixNumber(std::string_view text, std::size_t pos) {
  const int base = TakeBase(text, pos);
  const bool negative = pos < text.size() && text[pos] == '-';
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;

  std::uint32_t low32 = 0;
  std::uint64_t magnitude = 0;  // saturating, only to compare with 2^31
  bool anyDigit = false;
  for (int d; pos < text.size() && (d = DigitValue(text[pos], base)) >= 0; ++pos) {
    const auto digit = static_cast<std::uint32_t>(d);
    low32 = low32 * static_cast<std::uint32_t>(base) + digit;
    magnitude = std::min(magnitude * static_cast<std::uint64_t>(base) + digit, MagnitudeCap);
    anyDigit = true;
  }
  if (negative) low32 = 0u - low32;

  NumberReading reading;
  reading.mark = pos < text.size() ? text[pos] : '\0';
  // Without a "&" right after it, a 16-bit pattern reads as a signed short.
  const bool asShort = reading.mark != '&' && low32 <= 0xFFFFu;
  const std::int32_t value = asShort ? static_cast<std::int16_t>(low32) : static_cast<std::int32_t>(low32);
  reading.value = value;
  reading.integerForm = anyDigit;
  reading.fitsShort = value >= -32768 && value <= 32767;
  reading.fitsLong = negative ? magnitude <= (std::uint64_t{1} << 31) : magnitude < (std::uint64_t{1} << 31);
  return reading;
}

constexpr std::size_t ExaminedLimit = 255;

std::string_view ExaminedPart(std::string_view text) {
  text = text.substr(0, ExaminedLimit);
  return text.substr(0, text.find('\0'));
}

std::size_t SkipLeadingBlanks(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) ++pos;
  return pos;
}

void CheckTypeMark(const NumberReading& reading) {
  if (reading.mark != '%' && reading.mark != '&') return;
  const std::string mark = std::string("the type mark \"") + reading.mark + "\" needs ";
  if (!reading.integerForm) {
    throw NumberedError(error::TypeMismatch, mark + "digits without a decimal point or an exponent");
  }
  if (reading.mark == '%' && !reading.fitsShort) {
    throw NumberedError(error::TypeMismatch, mark + "a value from -32768 to 32767");
  }
  if (reading.mark == '&' && !reading.fitsLong) {
    throw NumberedError(error::TypeMismatch, mark + "a value from -2147483648 to 2147483647");
  }
}

// Independent of the floating-point environment's rounding mode.
double RoundHalfToEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;  // exact for every finite double
  if (fraction > 0.5) return below + 1.0;
  if (fraction < 0.5) return below;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

std::string Shown(double value) {
  std::array<char, 32> text{};
  // 15 significant digits and an exponent always fit.
  (void)std::snprintf(text.data(), text.size(), "%.15G", value);
  return text.data();
}

}  // namespace

double ParseNumber(std::string_view text) {
  text = ExaminedPart(text);
  const std::size_t pos = SkipLeadingBlanks(text);
  const NumberReading reading =
      pos < text.size() && text[pos] == '&' ? ReadRadixNumber(text, pos + 1) : ReadDecimalNumber(text, pos);
  CheckTypeMark(reading);
  return reading.value;
}

std::int32_t RoundToLong(double value) {
  const double rounded = RoundHalfToEven(value);
  // Written so that NaN and infinities fail the test too.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    throw NumberedError(error::Overflow,
                        "the value " + Shown(value) + " is outside -2147483648 to 2147483647");
  }
  return static_cast<std::int32_t>(rounded);
}

std::string FormatLong(std::int32_t value) {
  // Widened first so that the magnitude of the most negative value fits.
  const std::int64_t wide = value;
  std::string text(1, wide < 0 ? '-' : ' ');
  text += std::to_string(wide < 0 ? -wide : wide);
  return text;
}

}  // namespace zorvek
