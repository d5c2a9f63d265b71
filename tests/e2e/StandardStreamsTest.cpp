#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "E2eRun.h"

namespace zorvek::e2e {
namespace {

// Standard input that is not the keyboard: the end of input is a key, an
// input that never ends is no key at all.
struct Input {
  const char* name;
  InputSource source;
  std::size_t lines;
  std::string note;  // how standard error begins after the clock warning
  friend void PrintTo(const Input& test, std::ostream* out) { *out << test.name; }
};

class StandardInput : public ::testing::TestWithParam<Input> {};

const std::string Ended = "zorvek: standard input ended after 0 of 2 lines";

TEST_P(StandardInput, EndsTheRunOnlyAtItsEnd) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({"/N2"});
  options.input = GetParam().source;
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), GetParam().lines);
  EXPECT_GT(result.Port(1).opens, 0u) << "the port was never opened";
  EXPECT_EQ(result.console, "");
  const std::string errors = ErrorsAfterClockWarning(result);
  EXPECT_TRUE(errors.starts_with(GetParam().note)) << errors;
  if (GetParam().note.empty()) {
    EXPECT_EQ(errors, "");
  } else {
    EXPECT_NE(errors.find("tail -f /dev/null | zorvek"), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
  }
  EXPECT_FALSE(result.keyboardWhileRunning.has_value()) << "the keyboard was taken though not the input";
  ExpectLeftAsFound(result);
}

INSTANTIATE_TEST_SUITE_P(Inputs, StandardInput,
                         ::testing::Values(Input{"IdlePipe", InputSource::IdlePipe, 2, ""},
                                           Input{"EmptyFile", InputSource::EmptyFile, 0, Ended},
                                           Input{"DevNull", InputSource::DevNull, 0, Ended},
                                           Input{"Closed", InputSource::Closed, 0, Ended},
                                           Input{"OneLine", InputSource::LinePipe, 0,
                                                 "zorvek: a byte on standard input ended the run after 0 of 2 lines"}),
                         CaseName<Input>);

// Standard input that cannot be read ends the run as its end does, but is
// said to be a fault, with its cause, and not an end.
struct UnreadableInput {
  const char* name;
  std::string redirection;  // of descriptor 0, as the shell writes it
  std::string cause;
  friend void PrintTo(const UnreadableInput& test, std::ostream* out) { *out << test.name; }
};

class StandardInputFault : public ::testing::TestWithParam<UnreadableInput> {};

TEST_P(StandardInputFault, EndsTheRunAndIsSaidWithItsCause) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({});
  options.input = InputSource::IdlePipe;
  options.program = "/bin/sh";
  options.arguments = {"-c", "exec \"$0\" /N2 " + GetParam().redirection, ZorvekBinary()};
  const RunResult result = RunEarlyInSecond(calculator, options);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 0);
  EXPECT_GT(result.Port(1).opens, 0u) << "the port was never opened";
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(ErrorsAfterClockWarning(result),
            "zorvek: standard input could not be read (" + GetParam().cause +
                ") after 0 of 2 lines, and a fault there ends the run as its end does; give it an input it "
                "can read: the keyboard's terminal, a pipe or a file\n");
  ExpectLeftAsFound(result);
}

INSTANTIATE_TEST_SUITE_P(Inputs, StandardInputFault,
                         ::testing::Values(UnreadableInput{"Directory", "0</", "Is a directory"},
                                           UnreadableInput{"WriteOnly", "0>/dev/null", "Bad file descriptor"}),
                         CaseName<UnreadableInput>);

// A console that takes nothing: what would be shown is lost, the run ends
// as it would have and with the same status; stderr carries only the
// explanation of a numbered error.
struct Output {
  const char* name;
  ConsoleSink sink;
  std::vector<std::string> arguments;
  bool missingDevice;
  int exitStatus;
  std::size_t lines;
  friend void PrintTo(const Output& test, std::ostream* out) { *out << test.name; }
};

class UnusableConsole : public ::testing::TestWithParam<Output> {};

TEST_P(UnusableConsole, EndsTheRunCleanly) {
  const Output& output = GetParam();
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith(output.arguments);
  options.console = output.sink;
  if (output.missingDevice) options.devices[0] = "/nonexistent/zorvek-com1";
  const RunResult result = output.lines > 0 ? RunEarlyInSecond(calculator, options) : calculator.Run(options);

  ASSERT_TRUE(result.status.ExitedWith(output.exitStatus)) << Describe(result);
  EXPECT_EQ(result.console, "");
  if (output.exitStatus == 1) {
    ExpectOneDiagnosticLine(result);
  } else {
    EXPECT_EQ(ErrorsAfterClockWarning(result), "");
  }
  ExpectTimeLines(result.Port(1), output.lines);
  ExpectLeftAsFound(result);
}

constexpr bool Missing = true;

INSTANTIATE_TEST_SUITE_P(
    Sinks, UnusableConsole,
    ::testing::Values(Output{"DevFullRejected", ConsoleSink::DevFull, {"/C3"}, false, 2, 0},
                      Output{"DevFullNumberedError", ConsoleSink::DevFull, {}, Missing, 1, 0},
                      Output{"DevFullLines", ConsoleSink::DevFull, {"/N2"}, false, 0, 2},
                      Output{"BrokenPipeRejected", ConsoleSink::BrokenPipe, {"/C3"}, false, 2, 0},
                      Output{"BrokenPipeNumberedError", ConsoleSink::BrokenPipe, {}, Missing, 1, 0},
                      Output{"BrokenPipeHelp", ConsoleSink::BrokenPipe, {"/?"}, false, 0, 0},
                      Output{"ClosedRejected", ConsoleSink::Closed, {"/C3"}, false, 2, 0},
                      Output{"ClosedNumberedError", ConsoleSink::Closed, {}, Missing, 1, 0},
                      Output{"ClosedLines", ConsoleSink::Closed, {"/N2"}, false, 0, 2}),
    CaseName<Output>);

// Standard error never waits: an explanation longer than the room a pipe
// that nobody reads has left is cut short, and the run ends as it would
// have, its console line whole.
TEST(FullStandardError, CutsALongExplanationAndEndsTheRunAsUsual) {
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({});
  // Named in the explanation, which is then longer than the room.
  options.devices[0] = "/nonexistent" + std::string(6000, '/') + "zorvek-com1";
  options.errorsRoom = 4096;
  const RunResult result = calculator.Run(options);

  ASSERT_TRUE(result.status.ExitedWith(1)) << Describe(result);
  EXPECT_EQ(result.console, FatalLine(68) + "\r\n");
  EXPECT_EQ(result.Port(1).opens, 0u) << "COM1 was opened";
  ExpectLeftAsFound(result);
}

}  // namespace
}  // namespace zorvek::e2e
