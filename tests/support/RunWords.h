#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/RunZorvek.h"

namespace zorvek::test_support {

// A whole run as main starts it, with these words after the program's name.
inline int RunWords(Platform& platform, std::span<const std::string_view> words) {
  std::vector<std::string> texts{"zorvek"};
  texts.insert(texts.end(), words.begin(), words.end());
  std::vector<char*> arguments;
  for (std::string& text : texts) arguments.push_back(text.data());
  return RunZorvek(platform, arguments);
}

}  // namespace zorvek::test_support
