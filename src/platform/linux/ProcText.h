// Reading the kernel's text files under /proc: fields split by blanks, and
// a process's stat with its command name, which may hold blanks and
// parentheses of its own, passed over.
#pragma once

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace zorvek::linux_platform {

// The next blank-separated field of `rest`, which is left behind it; empty
// when none is left.
inline std::string_view NextField(std::string_view& rest) {
  const std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  rest.remove_prefix(start);
  const std::size_t end = std::min(rest.find(' '), rest.size());
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end);
  return field;
}

// True when all of `text` is one number in `base`.
template <typename Number>
bool ReadNumber(std::string_view text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "pid (command) state ppid ...": the fields from the state on.
inline std::optional<std::string_view> StatFieldsAfterName(std::string_view stat) {
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string_view::npos) return std::nullopt;
  return stat.substr(nameEnd + 1);
}

}  // namespace zorvek::linux_platform
