// How a fuzz target reports a finding: what went wrong and the input in
// escaped form on stderr, then abort(), which libFuzzer keeps as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zorvek::fuzz {

inline std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out;
}

[[noreturn]] inline void Finding(std::string_view what, std::string_view input) {
  std::fprintf(stderr, "FINDING: %.*s\n  input: \"%s\"\n", static_cast<int>(what.size()), what.data(),
               Escaped(input).c_str());
  std::abort();
}

}  // namespace zorvek::fuzz
