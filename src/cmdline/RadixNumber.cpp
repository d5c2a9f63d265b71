// &H and &O numbers. Nothing is skipped after the "&". Digits beyond 32
// bits keep the low 32 bits of the magnitude (the value wraps round in
// two's complement); the exact size is still tracked for the "&" mark.
#include <algorithm>
#include <cstdint>

#include "cmdline/NumberReading.h"

namespace zorvek::number {

namespace {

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

}  // namespace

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

}  // namespace zorvek::number
