/*
 * Feeds word lists to ParseMonitorOptions and checks the mode, the values read and, for words it
 * refuses, the explanation. A refusal comes back as a mode with a text, so each test just inspects
 * the returned options. The accepted forms come first; a table of refused command lines then runs
 * through one shared loop.
 */
#include "MonitorOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zorvek::monitor {
namespace {

// The views point at the caller's characters without copying them; the tests pass string literals,
// which last for the whole program.
std::vector<std::string_view> Words(const std::vector<const char*>& words) { return {words.begin(), words.end()}; }

// Words after the separator keep their order and are not read as options: --device there leaves
// the mode at VirtualPorts.
TEST(MonitorOptions, VirtualPortsHandOnEverythingAfterTheSeparator) {
  const MonitorOptions options = ParseMonitorOptions(Words({"--zorvek", "/opt/z", "--", "/N3", "--device", "/?"}));
  EXPECT_EQ(options.mode, MonitorMode::VirtualPorts);
  EXPECT_EQ(options.zorvek, "/opt/z");
  EXPECT_EQ(options.zorvekArguments, (std::vector<std::string>{"/N3", "--device", "/?"}));
}

TEST(MonitorOptions, DeviceTakesSpeedAndLineCount) {
  const MonitorOptions options = ParseMonitorOptions(Words({"--lines", "5", "--device", "/dev/pts/7", "--baud", "1200"}));
  EXPECT_EQ(options.mode, MonitorMode::Device);
  EXPECT_EQ(options.device, "/dev/pts/7");
  EXPECT_EQ(options.speed, 1200);
  EXPECT_EQ(options.lines, 5u);
  // Without --lines the count is empty, not 0; a 0 given by hand is refused in the table below.
  EXPECT_FALSE(ParseMonitorOptions(Words({"--device", "/dev/pts/7", "--baud", "9600"})).lines.has_value());
}

TEST(MonitorOptions, HelpAndVersionWinOverTheRest) {
  // --device without --baud is refused on its own, so this also shows that --help wins over an
  // incomplete command.
  EXPECT_EQ(ParseMonitorOptions(Words({"--device", "x", "--help"})).mode, MonitorMode::Help);
  EXPECT_EQ(ParseMonitorOptions(Words({"--version"})).mode, MonitorMode::Version);
  // After the separator they are zorvek's words.
  EXPECT_EQ(ParseMonitorOptions(Words({"--", "--version"})).mode, MonitorMode::VirtualPorts);
  EXPECT_NE(UsageText().find("--device PATH --baud {1200|2400|9600} [--lines K]\n"), std::string::npos);
}

// `reason` is a fragment that the refusal must contain, not its whole text.
struct RefusedCase {
  std::vector<const char*> words;
  std::string reason;
};

TEST(MonitorOptions, RefusesWithAReason) {
  // The suggested commands must survive being pasted into a shell: /? is quoted against globbing,
  // and it's becomes 'it'\''s'. Stray words go ahead of those already after the separator, so /N3
  // before it and /C2 after it give -- /N3 /C2.
  const std::vector<RefusedCase> cases = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"/N3"}, "zorvek's options go after --: zorvek-monitor -- /N3"},
      {{"--zorvek", "/opt/z", "/C2", "/?", "it's"}, "go after --: zorvek-monitor --zorvek /opt/z -- /C2 '/?' 'it'\\''s'"},
      {{"/N3", "--zorvek", "/opt/z", "--", "/C2"}, "go after --: zorvek-monitor --zorvek /opt/z -- /N3 /C2"},
      {{"--device", "/dev/pts/7", "--baud", "9600", "/N3"}, "runs no zorvek"},
      {{"N3"}, "unknown option N3"},
      {{"--device"}, "--device needs a value"},
      {{"--device", "/dev/pts/7"}, "--device needs --baud 1200, 2400 or 9600"},
      {{"--device", "/dev/pts/7", "--baud", "4800"}, "1200, 2400 or 9600, not 4800"},
      {{"--device", "/dev/pts/7", "--baud", "9600x"}, "not 9600x"},
      {{"--device", "/dev/pts/7", "--baud", ""}, "1200, 2400 or 9600, not "},
      {{"--device", "/dev/pts/7", "--baud", "9600", "--lines", "0"}, "above 0, not 0"},
      {{"--device", "/dev/pts/7", "--baud", "9600", "--lines", "-2"}, "not -2"},
      {{"--device", "/dev/pts/7", "--baud", "9600", "--", "/N3"}, "runs no zorvek"},
      {{"--baud", "9600", "--", "/N3"}, "go with --device"},
      {{"--lines", "3"}, "go with --device"},
  };
  for (const RefusedCase& refused : cases) {
    const MonitorOptions options = ParseMonitorOptions(Words(refused.words));
    // The cases share these lines, so the streamed reason tells which one failed.
    EXPECT_EQ(options.mode, MonitorMode::Refused) << refused.reason;
    EXPECT_NE(options.refusal.find(refused.reason), std::string::npos) << options.refusal;
  }
}

}  // namespace
}  // namespace zorvek::monitor
