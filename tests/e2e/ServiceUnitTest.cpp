#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "ManagerNotices.h"

namespace zorvek::e2e {
namespace {

// The build tree's unit, unless ZORVEK_E2E_UNIT names an installed one.
const char* InstalledUnit() {
  const char* chosen = std::getenv("ZORVEK_E2E_UNIT");
  return chosen != nullptr && *chosen != '\0' ? chosen : nullptr;
}

std::string UnitPath() { return InstalledUnit() != nullptr ? InstalledUnit() : ZORVEK_SERVICE_UNIT; }

// An installed unit names the binary installed with it, and runs as it is;
// the build tree's names the configured prefix's, and runs the one built.
std::string BinaryTheUnitNames() { return InstalledUnit() != nullptr ? ZorvekBinary() : ZORVEK_UNIT_BINARY; }

// The [Service] settings the run depends on; a later assignment wins, and
// an empty one resets, as in systemd.
struct ServiceSettings {
  std::string execStart;
  std::vector<std::string> environment;
  std::string standardInput = "null";
  std::string type = "simple";
  std::string notifyAccess = "none";
  std::string watchdogSec;
};

ServiceSettings ReadService(const std::string& path) {
  std::ifstream unit(path);
  EXPECT_TRUE(unit.is_open()) << "cannot read " << path;
  ServiceSettings settings;
  std::string section;
  for (std::string line; std::getline(unit, line);) {
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    if (section != "[Service]") continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "ExecStart") settings.execStart = value;
    if (key == "Environment") {
      if (value.empty()) settings.environment.clear();
      else settings.environment.push_back(value);
    }
    if (key == "StandardInput") settings.standardInput = value;
    if (key == "Type") settings.type = value;
    if (key == "NotifyAccess") settings.notifyAccess = value;
    if (key == "WatchdogSec") settings.watchdogSec = value;
  }
  return settings;
}

// systemd's word splitting: blanks separate words, quotes group them.
std::vector<std::string> SplitCommand(const std::string& command) {
  std::vector<std::string> words;
  std::optional<std::string> word;
  char quote = 0;
  for (const char c : command) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      else *word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      if (!word) word.emplace();
    } else if (c == ' ' || c == '\t') {
      if (word) words.push_back(*word);
      word.reset();
    } else {
      if (!word) word.emplace();
      *word += c;
    }
  }
  EXPECT_EQ(quote, 0) << "unended quote in: " << command;
  if (word) words.push_back(*word);
  return words;
}

// %f is the instance's path; %% a percent sign; no other specifier is expected.
std::string ExpandSpecifiers(const std::string& text, const std::string& instancePath) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char specifier = text[++i];
    if (specifier == 'f') out += instancePath;
    else if (specifier == '%') out += '%';
    else ADD_FAILURE() << "unexpected specifier %" << specifier << " in: " << text;
  }
  return out;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// WatchdogSec= as the manager hands it on in WATCHDOG_USEC: whole seconds
// ("10s", "10") only, which is what the unit is expected to give.
std::optional<std::string> WatchdogMicroseconds(std::string value) {
  if (value.ends_with('s')) value.pop_back();
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return value + "000000";
}

// The unit's own command line, run as systemd would run the instance of
// the calculator's line: its environment, its input, its manager's
// notification socket and watchdog, and a stop by SIGTERM to the whole
// service.
TEST(ServiceUnit, ItsCommandRunsUntilStoppedAndGivesThePortBack) {
  const ServiceSettings service = ReadService(UnitPath());
  ASSERT_FALSE(service.execStart.empty()) << "no ExecStart in " << UnitPath();
  // Ready only once the tool says so, and only the tool's own word counts.
  ASSERT_EQ(service.type, "notify");
  ASSERT_EQ(service.notifyAccess, "main");
  const std::optional<std::string> watchdogUsec = WatchdogMicroseconds(service.watchdogSec);
  ASSERT_TRUE(watchdogUsec) << "WatchdogSec=" << service.watchdogSec;
  StandInServiceManager manager(StandInServiceManager::Kind::Path);
  const ScopedVariable socket("NOTIFY_SOCKET", manager.Address());
  const ScopedVariable interval("WATCHDOG_USEC", watchdogUsec);
  // The tool only takes an input that never ends: a null one would end the
  // run at once, which the check of the lines below would show.
  ASSERT_EQ(service.standardInput, "null") << "the harness gives a null input only";

  VirtualCalculator calculator;
  const std::string instancePath = calculator.SerialPath(1);
  std::optional<std::string> com1;
  for (const std::string& assignments : service.environment) {
    for (const std::string& assignment : SplitCommand(assignments)) {
      if (assignment.starts_with("ZORVEK_COM1=")) com1 = ExpandSpecifiers(assignment.substr(12), instancePath);
    }
  }
  ASSERT_EQ(com1, instancePath) << "ZORVEK_COM1 is not the instance's path";

  std::vector<std::string> words = SplitCommand(ExpandSpecifiers(service.execStart, instancePath));
  ASSERT_FALSE(words.empty());
  const std::string named = BinaryTheUnitNames();
  bool namesTheTool = false;
  for (std::string& word : words) {
    namesTheTool = namesTheTool || word.find("exec " + named + " ") != std::string::npos;
    word = Replaced(word, named, ZorvekBinary());
  }
  ASSERT_TRUE(namesTheTool) << "ExecStart does not run " << named << ": " << service.execStart;

  RunOptions options = ZorvekWith({});
  options.program = words.front();
  options.arguments.assign(words.begin() + 1, words.end());
  options.devices[0] = *com1;
  options.input = InputSource::DevNull;
  options.timeout = 10s;
  options.signals = {SignalSend{SIGTERM, KeyMoment::AfterLines, 3, 0ms, true}};
  HeardNotices heard;
  heard.Listen(manager, options);
  const RunResult result = RunEarlyInSecond(calculator, options);
  heard.Add(manager.Take());

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ASSERT_EQ(result.signalsSent.size(), 1u);
  EXPECT_TRUE(result.signalsSent[0].childRunning) << "the run had ended before the stop";
  ExpectTimeLines(result.Port(1), 3);
  std::vector<std::string> owed = NoticesOwedFor(result.Port(1), -1, true);
  owed.emplace_back("STOPPING=1");
  owed.emplace_back("WATCHDOG=1");
  EXPECT_EQ(heard.Messages(), owed);
  ExpectNoticesAheadOfLines(heard, true);
  // The shell execs the tool: the process the manager started is the one it hears.
  for (const auto& notice : heard.notices) EXPECT_EQ(notice.sender, result.pid) << notice.message;
  ASSERT_TRUE(result.Port(1).whileOpen.has_value());
  ExpectLineSettings(*result.Port(1).whileOpen, B9600);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(ErrorsAfterClockWarning(result), "");
  ExpectLeftAsFound(result);
}

}  // namespace
}  // namespace zorvek::e2e
