// However a run of the harness ends, its child is gone afterwards: neither
// left running nor left a zombie.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "VirtualCalculator.h"

namespace zorvek::vcalc {
namespace {

using namespace std::chrono_literals;

struct Ending {
  const char* name;
  bool throwFromStopCheck;
  bool throwFromLine;
  std::chrono::milliseconds timeout;
  friend void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }
};

class ChildReaped : public ::testing::TestWithParam<Ending> {
 protected:
  void SetUp() override {
    char path[] = "/tmp/zorvek-vcalc-pid-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    pidFile_ = path;
  }
  void TearDown() override { unlink(pidFile_.c_str()); }

  // Empty until the child has written it.
  std::string PidText() const {
    std::ifstream in(pidFile_);
    std::string text;
    std::getline(in, text);
    return text;
  }

  std::string pidFile_;
};

TEST_P(ChildReaped, WhenTheRunEnds) {
  const Ending& ending = GetParam();
  RunOptions options;
  options.program = "/bin/sh";
  // Tells its pid, sends one line, then would outlive any test.
  options.arguments = {"-c", "echo $$ > '" + pidFile_ + "'; printf ' 1.0000\\r' > \"$ZORVEK_COM1\"; exec sleep 60"};
  options.timeout = ending.timeout;
  if (ending.throwFromStopCheck) {
    options.stopWanted = [this]() -> bool {
      if (!PidText().empty()) throw std::runtime_error("a harness step failed");
      return false;
    };
  }
  if (ending.throwFromLine) {
    options.onLine = [](int, const ReceivedLine&) { throw std::runtime_error("a harness step failed"); };
  }
  VirtualCalculator calculator;
  if (ending.throwFromStopCheck || ending.throwFromLine) {
    EXPECT_THROW(calculator.Run(options), std::runtime_error);
  } else {
    EXPECT_EQ(calculator.Run(options).status.kind, ExitStatus::Kind::TimedOut);
  }

  const std::string pid = PidText();
  ASSERT_FALSE(pid.empty()) << "the child never ran";
  // A zombie still answers kill(pid, 0); only a reaped child is gone.
  errno = 0;
  EXPECT_EQ(kill(static_cast<pid_t>(std::stol(pid)), 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

INSTANTIATE_TEST_SUITE_P(Endings, ChildReaped,
                         ::testing::Values(Ending{"StopCheckThrows", true, false, 10s},
                                           Ending{"LineHandlerThrows", false, true, 10s},
                                           Ending{"TimedOut", false, false, 500ms}),
                         [](const ::testing::TestParamInfo<Ending>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace zorvek::vcalc
