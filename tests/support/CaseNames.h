// Names for the cases of a table that has no name field: a test's name
// holds letters, digits and '_' only, and must read the same in every build.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace zorvek::test_support {

// "a lone C1 byte" reads ALoneC1Byte.
inline std::string NameFromWords(std::string_view words) {
  std::string name;
  bool wordStart = true;
  for (const char c : words) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) == 0) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(byte)) : c;
    wordStart = false;
  }
  return name.empty() ? "Unnamed" : name;
}

// "/C2 /N5" reads SlashC2BlankSlashN5; a long text is cut, with its length
// kept, so that two long texts that differ late still differ.
inline std::string NameFromText(std::string_view text) {
  constexpr std::size_t Longest = 48;
  if (text.empty()) return "Empty";
  std::string name;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (name.size() >= Longest) return name + "Etc" + std::to_string(text.size()) + "Bytes";
    switch (c) {
      case '/': name += "Slash"; continue;
      case ' ': name += "Blank"; continue;
      case '.': name += "Dot"; continue;
      case '-': name += "Minus"; continue;
      case '+': name += "Plus"; continue;
      case '%': name += "Percent"; continue;
      case '&': name += "Amp"; continue;
      case '$': name += "Dollar"; continue;
      case '#': name += "Hash"; continue;
      case '\t': name += "Tab"; continue;
      case '\r': name += "Cr"; continue;
      case '\n': name += "Lf"; continue;
      default: break;
    }
    if (std::isalnum(byte) != 0) {
      name += c;
      continue;
    }
    static constexpr char Hex[] = "0123456789ABCDEF";
    name += 'X';
    name += Hex[byte >> 4];
    name += Hex[byte & 0xf];
  }
  return name;
}

// Names each case of a table by one of its text fields, spelled out:
// INSTANTIATE_TEST_SUITE_P(..., NamedByText<&Case::text>()).
template <auto Field>
struct NamedByText {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& test) const {
    return NameFromText(test.param.*Field);
  }
};

}  // namespace zorvek::test_support
