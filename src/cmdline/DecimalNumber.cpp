// Decimal numbers: blanks are skipped everywhere, only the first 18
// significant digits count, and the standard library does the correctly
// rounded conversion of those digits and the exponent.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <string>
#include <system_error>

#include "base/NumberedError.h"
#include "cmdline/NumberReading.h"

namespace zorvek::number {

namespace {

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

}  // namespace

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

}  // namespace zorvek::number
