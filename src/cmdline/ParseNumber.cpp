/*
 * Limits the text, skips its leading blanks, then lets a "&" choose the radix reader over the
 * decimal one. The reading returns both the value and the character after it. That character is
 * checked before the value is handed back.
 */
#include "cmdline/ParseNumber.h"

#include <string>

#include "base/NumberedError.h"
#include "cmdline/NumberReading.h"

namespace zorvek {

namespace {

constexpr std::size_t ExaminedLimit = 255;

std::string_view ExaminedPart(std::string_view text) {
  text = text.substr(0, ExaminedLimit);
  // Without a NUL, find gives npos and substr keeps everything.
  return text.substr(0, text.find('\0'));
}

std::size_t SkipLeadingBlanks(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) ++pos;
  return pos;
}

void CheckTypeMark(const number::NumberReading& reading) {
  if (reading.mark != '%' && reading.mark != '&') return;
  const std::string mark = std::string("the type mark \"") + reading.mark + "\" needs ";
  if (!reading.integerForm) {
    throw NumberedError(error::TypeMismatch, mark + "digits without a decimal point or an exponent");
  }
  // &HFFFF% passes because the radix reader has already made it -1; 40000% stays 40000 and raises.
  if (reading.mark == '%' && !reading.fitsShort) {
    throw NumberedError(error::TypeMismatch, mark + "a value from -32768 to 32767");
  }
  if (reading.mark == '&' && !reading.fitsLong) {
    throw NumberedError(error::TypeMismatch, mark + "a value from -2147483648 to 2147483647");
  }
}

}  // namespace

double ParseNumber(std::string_view text) {
  text = ExaminedPart(text);
  const std::size_t pos = SkipLeadingBlanks(text);
  // The radix reader starts past the "&", so a "&" it reports as the mark is a later one.
  const number::NumberReading reading = pos < text.size() && text[pos] == '&'
                                            ? number::ReadRadixNumber(text, pos + 1)
                                            : number::ReadDecimalNumber(text, pos);
  CheckTypeMark(reading);
  return reading.value;
}

}  // namespace zorvek
