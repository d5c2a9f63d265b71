// The usage block and the extended help as every test expects them, written once.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zorvek::test_support {

inline constexpr std::array<std::string_view, 7> UsageLines = {
    "",
    "ZORVEK [/C{1|2}] [/B{1200|2400|9600}] [/N{n}]",
    "  /C        COM Port [1]",
    "  /B        Baud [9600]",
    "  /N        Num. Iterations [1]",
    "  /?        Prints extended help",
    "",
};

inline constexpr std::string_view HelpTitle =
    "ZORVEK V1.0 - Sends current system time in HH.MMSS format via serial port.";

// What follows the usage block in the extended help.
inline constexpr std::array<std::string_view, 9> HelpDetailLines = {
    "Details:",
    " /Cn    COM 3 and 4 are not available.",
    " /Bn    Baud rates are intentionally fixed to fit the calculator values.",
    "        4800 baud is not available. Use max baud to increase time accuracy.",
    " /Nn    Use -1 to send the data indefintely. Press a key to exit the loop.",
    "",
    "Terms of use and redistribution:",
    "(c) 2026 The ZORVEK developers. Contact: /usr/share/doc/zorvek/README.md",
    "You may modify and redistribute this program; keep this notice intact.",
};

// The block with each line ended by `ending`: CR LF on a file, "\n" on the screen.
inline std::string UsageBlockEndingWith(std::string_view ending) {
  std::string block;
  for (std::string_view line : UsageLines) (block += line) += ending;
  return block;
}

// The seventeen lines of the extended help, each ended by `ending`.
inline std::string ExtendedHelpEndingWith(std::string_view ending) {
  std::string help(HelpTitle);
  (help += ending) += UsageBlockEndingWith(ending);
  for (std::string_view line : HelpDetailLines) (help += line) += ending;
  return help;
}

}  // namespace zorvek::test_support
