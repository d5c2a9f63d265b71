#include "base/VisibleText.h"

#include <cstddef>

namespace zorvek {
namespace {

constexpr char HexDigits[] = "0123456789abcdef";

void AppendEscaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += "\\x";
      out += HexDigits[byte >> 4];
      out += HexDigits[byte & 0x0F];
  }
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed character at the start of `bytes`, or 0.
// Overlong forms, surrogates and code points past U+10FFFF are not
// well-formed.
std::size_t CharacterLength(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(at(i))) return 0;
  }
  return length;
}

// U+0080 to U+009F.
bool IsC1Control(std::string_view character) {
  return character.size() == 2 && static_cast<unsigned char>(character[0]) == 0xC2 &&
         static_cast<unsigned char>(character[1]) <= 0x9F;
}

// U+202A to U+202E and U+2066 to U+2069: they reorder what follows on the
// screen, so a path would read backwards.
bool IsBidirectionalControl(std::string_view character) {
  if (character.size() != 3 || static_cast<unsigned char>(character[0]) != 0xE2) return false;
  const auto second = static_cast<unsigned char>(character[1]);
  const auto third = static_cast<unsigned char>(character[2]);
  return (second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

enum class StrayBytes {
  Escaped,  // only printable ASCII and well-formed characters stay
  Kept      // the tab and every byte from 0xA0 up stay too
};

std::string Shown(std::string_view bytes, StrayBytes stray) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    const bool kept = stray == StrayBytes::Kept && (byte == '\t' || byte >= 0xA0);
    const std::size_t length = byte < 0x80 ? 0 : CharacterLength(bytes);
    if ((byte >= 0x20 && byte < 0x7F) || (length == 0 && kept)) {
      out += bytes.front();
      bytes.remove_prefix(1);
      continue;
    }
    const std::string_view character = bytes.substr(0, length);
    if (length == 0 || IsC1Control(character) || IsBidirectionalControl(character)) {
      // An ill-formed sequence gives up its first byte only: what follows
      // may be a character of its own.
      const std::size_t escaped = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < escaped; ++i) AppendEscaped(out, static_cast<unsigned char>(bytes[i]));
      bytes.remove_prefix(escaped);
      continue;
    }
    out += character;
    bytes.remove_prefix(length);
  }
  return out;
}

}  // namespace

std::string VisibleText(std::string_view bytes) { return Shown(bytes, StrayBytes::Escaped); }

std::string WithoutTerminalControls(std::string_view bytes) { return Shown(bytes, StrayBytes::Kept); }

}  // namespace zorvek
