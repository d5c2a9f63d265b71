#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CmdlineFixture.h"
#include "ScriptedPlatform.h"
#include "cmdline/Console.h"
#include "cmdline/UsageText.h"

namespace zorvek {
namespace {

// Splits console output on CR LF; every line must end with one.
std::vector<std::string> LinesOf(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(output.substr(start, end - start));
  }
  EXPECT_EQ(start, output.size()) << "output does not end with CR LF";
  return lines;
}

TEST(PrintUsage, WritesTheSevenLineBlock) {
  testing::ScriptedPlatform platform;
  Console console(platform);
  PrintUsage(console);
  EXPECT_EQ(platform.console, testing::UsageOnFile);
  EXPECT_EQ(LinesOf(platform.console).size(), 7u);
}

TEST(PrintExtendedHelp, WritesSeventeenLinesAroundTheUsageBlock) {
  testing::ScriptedPlatform platform;
  Console console(platform);
  PrintExtendedHelp(console);
  const auto lines = LinesOf(platform.console);
  ASSERT_EQ(lines.size(), 17u);
  const std::string expectedStart =
      "ZORVEK V1.0 - Sends current system time in HH.MMSS format via serial port.\r\n" +
      testing::UsageOnFile +
      "Details:\r\n"
      " /Cn    COM 3 and 4 are not available.\r\n"
      " /Bn    Baud rates are intentionally fixed to fit the calculator values.\r\n"
      "        4800 baud is not available. Use max baud to increase time accuracy.\r\n"
      " /Nn    Use -1 to send the data indefintely. Press a key to exit the loop.\r\n"
      "\r\n";
  EXPECT_TRUE(platform.console.starts_with(expectedStart)) << platform.console;
  for (const auto& line : lines) EXPECT_LE(line.size(), 75u) << line;
}

TEST(PrintExtendedHelp, EndsWithTermsAttributionAndNotice) {
  testing::ScriptedPlatform platform;
  Console console(platform);
  PrintExtendedHelp(console);
  const auto lines = LinesOf(platform.console);
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_NE(lines[14].find("Terms of use"), std::string::npos);
  EXPECT_NE(lines[15].find("ZORVEK developers"), std::string::npos);
  EXPECT_NE(lines[15].find("2026"), std::string::npos);
  EXPECT_NE(lines[15].find("README"), std::string::npos);
  EXPECT_NE(lines[16].find("redistribute"), std::string::npos);
  for (std::size_t k = 14; k < 17; ++k) EXPECT_LT(lines[k].size(), 75u) << lines[k];
}

}  // namespace
}  // namespace zorvek
