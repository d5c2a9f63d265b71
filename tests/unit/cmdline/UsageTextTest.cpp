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

// The one exact check of each text; other tests look only at what they are about.
TEST(PrintUsage, WritesTheSevenLineBlock) {
  test_support::ScriptedPlatform platform;
  Console console(platform);
  PrintUsage(console);
  EXPECT_EQ(platform.console, test_support::UsageOnFile);
}

TEST(PrintExtendedHelp, WritesTheSeventeenLinesAroundTheUsageBlock) {
  test_support::ScriptedPlatform platform;
  Console console(platform);
  PrintExtendedHelp(console);
  EXPECT_EQ(platform.console, test_support::ExtendedHelpEndingWith("\r\n"));
  const auto lines = LinesOf(platform.console);
  EXPECT_EQ(lines.size(), 17u);
  // Short enough that the console writes never have to break one.
  for (const auto& line : lines) EXPECT_LE(line.size(), 75u) << line;
}

}  // namespace
}  // namespace zorvek
