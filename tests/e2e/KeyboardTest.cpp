#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>

#include "E2eRun.h"

namespace zorvek::e2e {
namespace {

struct Ending {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<KeyPress> keys;
  bool missingDevice;
  int exitStatus;
  friend void PrintTo(const Ending& test, std::ostream* out) { *out << test.name; }
};

class KeyboardRestored : public ::testing::TestWithParam<Ending> {};

TEST_P(KeyboardRestored, AfterTheRunEnds) {
  const Ending& ending = GetParam();
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith(ending.arguments);
  options.keys = ending.keys;
  if (ending.missingDevice) options.devices[0] = "/nonexistent/zorvek-com1";
  const RunResult result = calculator.Run(options);

  ASSERT_TRUE(result.status.ExitedWith(ending.exitStatus)) << Describe(result);
  EXPECT_TRUE(vcalc::SameSettings(result.keyboardAfter, result.keyboardBefore));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, KeyboardRestored,
    ::testing::Values(Ending{"Count", {"/N1"}, {}, false, 0}, Ending{"MissingDevice", {}, {}, true, 1}, Ending{"RejectedOption", {"/C3"}, {}, false, 2},
                      Ending{"Help", {"/?"}, {}, false, 0}),
    CaseName<Ending>);

// In the background the keyboard is left alone, so no read can stop the
// tool; a key typed meanwhile stays for the shell and the count ends the run.
TEST(KeyboardInTheBackground, IsNotReadAndTheCountEndsTheRun) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N2"});
  options.background = true;
  // A whole line, so that even the terminal's own line editing would hand it over.
  options.keys = {KeyPress{"q\n", KeyMoment::AtStart}};
  const RunResult result = calculator.Run(options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 2);
  EXPECT_TRUE(vcalc::SameSettings(result.keyboardAfter, result.keyboardBefore));
  EXPECT_EQ(result.keyboardLeftOver, 2);
}

// A key ending is covered below, with the keys a terminal would otherwise eat.

// Keys that a terminal would turn into signals or flow control must reach
// the tool as keys, and the console must still end its lines.
struct ControlKey {
  const char* name;
  std::string bytes;
  int leftOver = 0;  // typeahead behind the key, which stays for the shell
  friend void PrintTo(const ControlKey& test, std::ostream* out) { *out << test.name; }
};

class KeyboardWhileRunning : public ::testing::TestWithParam<ControlKey> {};

TEST_P(KeyboardWhileRunning, TakesControlKeysAsKeys) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.keys = {KeyPress{GetParam().bytes, KeyMoment::AfterLines, 1}};
  const RunResult result = calculator.Run(options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 1);
  ASSERT_TRUE(result.keyboardWhileRunning.has_value()) << "the keyboard was never set up";
  const termios& keyboard = *result.keyboardWhileRunning;
  EXPECT_EQ(keyboard.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(keyboard.c_iflag & IXON, 0u);
  EXPECT_NE(keyboard.c_oflag & OPOST, 0u);
  EXPECT_TRUE(vcalc::SameSettings(result.keyboardAfter, result.keyboardBefore));
  EXPECT_EQ(result.keyboardLeftOver, GetParam().leftOver) << "part of the key was left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardWhileRunning,
                         ::testing::Values(ControlKey{"CtrlC", "\x03"}, ControlKey{"CtrlS", "\x13"},
                                           ControlKey{"CtrlZ", "\x1a"}, ControlKey{"CursorUp", "\x1b[A"},
                                           // One character of several bytes is one key.
                                           ControlKey{"EAcute", "\xc3\xa9"},
                                           ControlKey{"EAcuteWithTypeahead", "\xc3\xa9xy", 2},
                                           ControlKey{"AltEAcute", "\x1b\xc3\xa9"}),
                         CaseName<ControlKey>);

// Any terminal on standard input is the keyboard, also one that is not the
// tool's controlling terminal (it has none, as under setsid).
TEST(KeyboardNotControllingTerminal, EndsTheRunWithAKey) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  options.noControllingTerminal = true;
  options.keys = {KeyPress{"q", KeyMoment::AfterLines, 1}};
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 1);
  EXPECT_TRUE(result.keyboardWhileRunning.has_value()) << "the keyboard was never set up";
  EXPECT_EQ(result.keyboardLeftOver, 0);
  ExpectLeftAsFound(result);
}

// Variables set in this process for one test, and so in the child's
// environment; each goes back to what it was.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, old] : saved_) {
      if (old) {
        setenv(name.c_str(), old->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Another reader of the same input (a second job on a shared terminal or
// pipe) takes what is waiting just before each of the tool's reads, once
// the tool has had `spares` bytes: the byte that the tool saw waiting is gone
// when it reads. A byte that is gone is no key; the run goes on, and a stop
// request still ends it.
struct TakenMeanwhile {
  const char* name;
  bool fifo;            // standard input a FIFO that stays open, else the keyboard
  std::string key;      // typed after the first line, or waiting in the FIFO from the start
  int spares;           // bytes left to the tool
  std::string taken;    // what the other reader got
  bool endsByTheKey;    // what the tool took of it is still a key
  friend void PrintTo(const TakenMeanwhile& test, std::ostream* out) { *out << test.name; }
};

class InputTakenMeanwhile : public ::testing::TestWithParam<TakenMeanwhile> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zorvek-taken-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (fifoHeld_ >= 0) ::close(fifoHeld_);
    std::filesystem::remove_all(dir_);
  }

  // A FIFO holding `bytes`, held open here so that it never ends.
  std::string FifoWith(const std::string& bytes) {
    const std::string path = dir_ + "/input";
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    fifoHeld_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(::write(fifoHeld_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return path;
  }

  std::string dir_;
  int fifoHeld_ = -1;
};

TEST_P(InputTakenMeanwhile, IsNoKeyAndAStopStillEndsTheRun) {
  const TakenMeanwhile& taken = GetParam();
  const std::string record = dir_ + "/taken";
  std::map<std::string, std::string> environment = {{"LD_PRELOAD", ZORVEK_INPUT_THIEF},
                                                    {"ZORVEK_THIEF_SPARES", std::to_string(taken.spares)},
                                                    {"ZORVEK_THIEF_RECORD", record}};
#ifdef ZORVEK_SANITIZED_BINARY
  // The runtime then is not the first library loaded, which it otherwise refuses.
  const char* asan = std::getenv("ASAN_OPTIONS");
  environment["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
#endif
  const ScopedEnvironment preloaded(environment);
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N-1"});
  if (taken.fifo) {
    options.input = InputSource::IdlePipe;
    options.program = "/bin/sh";
    options.arguments = {"-c", "exec \"$0\" /N-1 0<>\"$1\"", ZorvekBinary(), FifoWith(taken.key)};
  } else {
    options.keys = {KeyPress{taken.key, KeyMoment::AfterLines, 1}};
  }
  // Sent only once the run has gone on past the key.
  const std::size_t lines = taken.endsByTheKey ? 1 : 3;
  if (!taken.endsByTheKey) options.signals = {SignalSend{SIGTERM, KeyMoment::AfterLines, lines}};
  const RunResult result = calculator.Run(options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  std::ifstream recorded(record, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(recorded), {}), taken.taken)
      << "the other reader did not get what was waiting";
  ExpectTimeLines(result.Port(1), lines);
  if (!taken.endsByTheKey) {
    ASSERT_EQ(result.signalsSent.size(), 1u);
    EXPECT_TRUE(result.signalsSent[0].childRunning);
  }
  ExpectLeftAsFound(result);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, InputTakenMeanwhile,
    ::testing::Values(TakenMeanwhile{"KeyOnTheTerminal", false, "q", 0, "q", false},
                      TakenMeanwhile{"ByteInAFifo", true, "q", 0, "q", false},
                      // The rest of the key is what is gone: ESC alone was the key.
                      TakenMeanwhile{"RestOfACursorKey", false, "\x1b[A", 1, "[A", true}),
    CaseName<TakenMeanwhile>);

}  // namespace
}  // namespace zorvek::e2e
