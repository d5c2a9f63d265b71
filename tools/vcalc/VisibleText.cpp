/*
 * Rewrites bytes one at a time as printable ASCII, naming CR and LF and giving other unprintable
 * bytes in hex.
 */
#include "VisibleText.h"

#include <cstdio>

namespace zorvek::vcalc {

std::string VisibleText(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    // Unsigned, since a negative char would print as more than two hex digits.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x0D) {
      out += "<CR>";
    } else if (byte == 0x0A) {
      out += "<LF>";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "<0x%02X>", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace zorvek::vcalc
