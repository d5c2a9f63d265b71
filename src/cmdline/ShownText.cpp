/*
 * Builds a copy byte by byte, escaping control bytes as two hex digits.
 */
#include "cmdline/ShownText.h"

namespace zorvek {

std::string ShownText(std::string_view text) {
  constexpr std::string_view Hex = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so bytes from 0x80 up pass unchanged instead of comparing as negative.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      shown += c;
      continue;
    }
    shown += "\\x";
    shown += Hex[byte >> 4];
    shown += Hex[byte & 0x0f];
  }
  return shown;
}

}  // namespace zorvek
