// Letters as the tool's options and port texts compare them: a to z count
// as A to Z, whatever the locale says, and no other byte changes.
#pragma once

namespace zorvek {

constexpr char UpperCased(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace zorvek
