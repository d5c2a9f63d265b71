// The usage block as every test expects it, written once.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zorvek::testing {

inline constexpr std::array<std::string_view, 7> UsageLines = {
    "",
    "ZORVEK [/C{1|2}] [/B{1200|2400|9600}] [/N{n}]",
    "  /C        COM Port [1]",
    "  /B        Baud [9600]",
    "  /N        Num. Iterations [1]",
    "  /?        Prints extended help",
    "",
};

// The block with each line ended by `ending`: CR LF on a file, "\n" on the screen.
inline std::string UsageBlockEndingWith(std::string_view ending) {
  std::string block;
  for (std::string_view line : UsageLines) (block += line) += ending;
  return block;
}

}  // namespace zorvek::testing
