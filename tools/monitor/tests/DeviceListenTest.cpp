// zorvek-monitor run as a user would: listening on a pty slave as its
// device, with the test writing lines into the master.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ExpectedTimeText.h"
#include "Pty.h"

namespace {

using zorvek::vcalc::Pty;

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Sleeps to 20 ms into the next whole second.
timespec EarlyInNextSecond() {
  const timespec now = Now();
  const long wait = 1000000000L - now.tv_nsec + 20000000L;
  std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
  return Now();
}

// The monitor as a child, its stdout and stderr together in one pipe.
class Monitor {
 public:
  explicit Monitor(std::vector<std::string> arguments) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv{const_cast<char*>(ZORVEK_MONITOR)};
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~Monitor() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (out_ >= 0) close(out_);
  }

  // Reads until `text` has been printed or the output ends; false on timeout.
  bool ReadUntil(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd readable{out_, POLLIN, 0};
      if (poll(&readable, 1, 100) <= 0) continue;
      char chunk[512];
      const ssize_t got = read(out_, chunk, sizeof chunk);
      if (got <= 0) return output_.find(text) != std::string::npos;
      output_.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }
  // Reads all output, then the exit status (-1 unless it exited); a
  // monitor still running after the wait is killed.
  int Finish() {
    if (out_ >= 0) ReadUntil("\x01never printed\x01");
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    Wait();
    return -1;
  }
  void Signal(int number) const { kill(pid_, number); }
  // As `zorvek-monitor ... | head` does once it has had its lines.
  void CloseOutput() {
    close(out_);
    out_ = -1;
  }
  const std::string& Output() const { return output_; }

 private:
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class DeviceListen : public testing::Test {
 protected:
  // Bytes written before the monitor has made the line raw would be
  // cooked, so the test waits for the settings to change first.
  bool WaitForListening() {
    for (int i = 0; i < 500; ++i) {
      if (!zorvek::vcalc::SameSettings(pty_.Settings(), before_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(write(pty_.Master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void SendSecondNow() { Send(zorvek::vcalc::ExpectedTimeTextAt(EarlyInNextSecond()) + "\r"); }

  Pty pty_;
  const termios before_ = pty_.Settings();
};

TEST_F(DeviceListen, ChecksEachLineCountsTheSecondsAndPutsTheLineBack) {
  Monitor monitor({"--device", pty_.SlavePath(), "--baud", "2400", "--lines", "4"});
  ASSERT_TRUE(WaitForListening()) << monitor.Output();
  const termios listening = pty_.Settings();
  EXPECT_EQ(cfgetispeed(&listening), B2400);
  EXPECT_EQ(cfgetospeed(&listening), B2400);
  EXPECT_EQ(listening.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(listening.c_iflag & ICRNL, 0u);

  SendSecondNow();
  SendSecondNow();
  EarlyInNextSecond();  // a second with no line
  const timespec third = EarlyInNextSecond();
  // The text of the second before, then the right one in the same second.
  Send(zorvek::vcalc::ExpectedTimeTextAt(timespec{third.tv_sec - 1, 0}) + "\r");
  Send(zorvek::vcalc::ExpectedTimeTextAt(third) + "\r");
  Send(" 99.9999\r");  // past --lines 4

  EXPECT_EQ(monitor.Finish(), 0) << monitor.Output();
  const std::string& out = monitor.Output();
  EXPECT_EQ(Count(out, "\\r\"  ok\n"), 3u) << out;
  EXPECT_EQ(Count(out, "WRONG second, expected \"" + zorvek::vcalc::ExpectedTimeTextAt(third) + "\""), 1u) << out;
  EXPECT_EQ(out.find("99.9999"), std::string::npos) << out;
  EXPECT_NE(out.find("summary: 4 lines\n"), std::string::npos) << out;
  EXPECT_NE(out.find("wrong seconds: 1, skipped seconds: 1, doubled seconds: 1\n"), std::string::npos) << out;
  // Each line went out 20 ms into its second, give or take the scheduler.
  const std::size_t median = out.find("offset after the second: median ");
  ASSERT_NE(median, std::string::npos) << out;
  const double medianMs = std::stod(out.substr(median + 32));
  EXPECT_GE(medianMs, 20.0) << out;
  EXPECT_LT(medianMs, 500.0) << out;
  EXPECT_TRUE(zorvek::vcalc::SameSettings(pty_.Settings(), before_));
}

TEST_F(DeviceListen, AStopSignalEndsWithTheSummaryAndTheLineBack) {
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
    Monitor monitor({"--device", pty_.SlavePath(), "--baud", "9600"});
    ASSERT_TRUE(WaitForListening()) << monitor.Output();
    SendSecondNow();
    ASSERT_TRUE(monitor.ReadUntil("  ok\n")) << monitor.Output();
    Send(" 12.");  // cut short by the stop
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    monitor.Signal(stop);
    EXPECT_EQ(monitor.Finish(), 0) << monitor.Output();
    EXPECT_NE(monitor.Output().find("\" 12.\"  WRONG: no carriage return at the end\n"), std::string::npos)
        << monitor.Output();
    EXPECT_NE(monitor.Output().find("summary: 2 lines\n"), std::string::npos) << monitor.Output();
    EXPECT_TRUE(zorvek::vcalc::SameSettings(pty_.Settings(), before_)) << "after signal " << stop;
  }
}

TEST_F(DeviceListen, AReaderGoneFromTheOutputEndsTheRunWithTheLineBack) {
  Monitor monitor({"--device", pty_.SlavePath(), "--baud", "9600"});
  ASSERT_TRUE(WaitForListening()) << monitor.Output();
  ASSERT_TRUE(monitor.ReadUntil("Ctrl+C ends\n")) << monitor.Output();
  monitor.CloseOutput();
  Send(" 12.0000\r");
  EXPECT_EQ(monitor.Finish(), 0);
  EXPECT_TRUE(zorvek::vcalc::SameSettings(pty_.Settings(), before_));
}

TEST(DeviceListenLost, AHangUpEndsTheRunWithTheSummary) {
  // Close-on-exec, or the monitor would hold the master open itself.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  Monitor monitor({"--device", slave, "--baud", "1200"});
  ASSERT_TRUE(monitor.ReadUntil("listening on")) << monitor.Output();
  close(master);
  EXPECT_EQ(monitor.Finish(), 1) << monitor.Output();
  EXPECT_NE(monitor.Output().find("summary: 0 lines\n"), std::string::npos) << monitor.Output();
  EXPECT_NE(monitor.Output().find(slave + " went away"), std::string::npos) << monitor.Output();
}

struct RefusalCase {
  std::vector<std::string> arguments;
  int status;
  std::string message;
};

TEST(DeviceListenRefused, ClearMessagesForDevicesItCannotUse) {
  const std::vector<RefusalCase> cases = {
      {{"--device", "/dev/zorvek-no-such-port", "--baud", "9600"}, 1,
       "zorvek-monitor: /dev/zorvek-no-such-port: no such device"},
      {{"--device", "/dev/null", "--baud", "9600"}, 1, "zorvek-monitor: /dev/null: not a terminal"},
      {{"--device", "/dev/null", "--baud", "4800"}, 2, "--baud must be 1200, 2400 or 9600, not 4800\nusage:"},
      {{"--speed", "9600"}, 2, "unknown option --speed\nusage:"},
      // Texts from outside come back with their control bytes spelled out.
      {{"--device", "/dev/zorvek-\x1b[2J\n", "--baud", "9600"}, 1,
       "zorvek-monitor: /dev/zorvek-\\x1b[2J\\n: no such device"},
      {{"--speed\x1b]0;x\a", "9600"}, 2, "unknown option --speed\\x1b]0;x\\x07\nusage:"},
  };
  for (const RefusalCase& refusal : cases) {
    Monitor monitor(refusal.arguments);
    EXPECT_EQ(monitor.Finish(), refusal.status) << monitor.Output();
    EXPECT_NE(monitor.Output().find(refusal.message), std::string::npos) << monitor.Output();
  }
}

TEST(MonitorCommandLine, VersionComesFromTheProject) {
  Monitor monitor({"--version"});
  EXPECT_EQ(monitor.Finish(), 0);
  EXPECT_EQ(monitor.Output(), "zorvek-monitor " ZORVEK_VERSION "\n");
}

TEST(MonitorVirtualPorts, QuickStartShowsThreeRightLinesThenTheSummary) {
  Monitor monitor({"--", "/N3"});
  EXPECT_EQ(monitor.Finish(), 0) << monitor.Output();
  const std::string& out = monitor.Output();
  EXPECT_EQ(Count(out, "\\r\"  ok\n"), 3u) << out;
  const std::size_t summary = out.find("COM1  summary: 3 lines\n");
  ASSERT_NE(summary, std::string::npos) << out;
  EXPECT_GT(summary, out.rfind("  ok\n"));
  EXPECT_NE(out.find("wrong seconds: 0, skipped seconds: 0, doubled seconds: 0\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("COM2  summary"), std::string::npos) << out;
}

}  // namespace
