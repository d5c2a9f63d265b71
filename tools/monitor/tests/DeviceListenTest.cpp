// zorvek-monitor run as a user would: listening on a pty slave as its
// device, with the test writing lines into the master.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildEnvironment.h"
#include "TestLockDirectory.h"
#include "ChildProcess.h"
#include "ExpectedTimeText.h"
#include "OpenWatch.h"
#include "OtherHolder.h"
#include "OwnedChild.h"
#include "Pty.h"
#include "RealTime.h"
#include "base/Version.h"
#include "platform/linux/Files.h"
#include "VirtualCalculator.h"

namespace {

using zorvek::vcalc::OtherHolder;
using zorvek::vcalc::OwnedChild;
using zorvek::vcalc::Pty;
using zorvek::linux_platform::OwnedDescriptor;

// Sleeps to 20 ms into the next whole second.
timespec EarlyInNextSecond() {
  zorvek::vcalc::WaitUntilIntoSecond(std::chrono::milliseconds(20));
  return zorvek::vcalc::Now();
}

// How the monitor is started beside its arguments.
struct MonitorStart {
  // Its controlling terminal, when it has one.
  int terminal = -1;
  bool asNobody = false;
};

// The monitor as a child, its stdout and stderr together in one pipe.
class Monitor {
 public:
  explicit Monitor(const std::vector<std::string>& arguments, const MonitorStart& start = {})
      : monitor_(Spawn(arguments, start)) {}

  // Reads until `text` has been printed or the output ends; false on timeout.
  bool ReadUntil(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd readable{out_.Get(), POLLIN, 0};
      if (poll(&readable, 1, 100) <= 0) continue;
      char chunk[512];
      const ssize_t got = read(out_.Get(), chunk, sizeof chunk);
      if (got <= 0) return output_.find(text) != std::string::npos;
      output_.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }
  // Reads all output, then the exit status (-1 unless it exited); a
  // monitor still running ten seconds after its output ended is killed.
  int Finish() {
    if (out_.Valid()) ReadUntil("\x01never printed\x01");
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      if (monitor_.Wait(&status, WNOHANG, nullptr) == monitor_.Pid()) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    monitor_.Kill(nullptr, nullptr);
    return -1;
  }
  void Signal(int number) const { kill(monitor_.Pid(), number); }
  pid_t Pid() const { return monitor_.Pid(); }
  int OutputFd() const { return out_.Get(); }
  // Takes what the monitor has printed so far, without waiting.
  void TakeOutput() {
    char chunk[4096];
    for (ssize_t got; (got = read(out_.Get(), chunk, sizeof chunk)) > 0;) {
      output_.append(chunk, static_cast<std::size_t>(got));
      pollfd readable{out_.Get(), POLLIN, 0};
      if (poll(&readable, 1, 0) <= 0) break;
    }
  }
  // As `zorvek-monitor ... | head` does once it has had its lines.
  void CloseOutput() { out_.Reset(); }
  const std::string& Output() const { return output_; }

 private:
  pid_t Spawn(const std::vector<std::string>& arguments, const MonitorStart& start) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    out_.Reset(out[0]);
    const OwnedDescriptor writer(out[1]);
    const OwnedDescriptor input(open("/dev/null", O_RDONLY | O_CLOEXEC));
    std::vector<std::string> argv{ZORVEK_MONITOR};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::optional<zorvek::vcalc::ChildUser> user;
    if (start.asNobody && geteuid() == 0) user = zorvek::vcalc::NobodyUser();
    return zorvek::vcalc::SpawnChild(argv, zorvek::vcalc::ChildEnvironment({}),
                                     zorvek::vcalc::ChildStdio{input.Get(), writer.Get(), writer.Get(), start.terminal},
                                     nullptr, user ? &*user : nullptr);
  }

  OwnedDescriptor out_;
  OwnedChild monitor_;
  std::string output_;
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class DeviceListen : public testing::Test {
 protected:
  // Bytes written before the monitor has made the line raw and emptied it
  // would be cooked or discarded: it says it listens once it has done both.
  bool WaitForListening(Monitor& monitor) {
    return monitor.ReadUntil("Ctrl+C ends\n") && !zorvek::vcalc::SameSettings(pty_.Settings(), before_);
  }
  // The line's input queue is shared by every descriptor of the slave, so
  // once it is empty the monitor has read all that was sent.
  bool WaitUntilRead() const {
    for (int i = 0; i < 500; ++i) {
      int queued = 0;
      if (ioctl(pty_.Slave(), FIONREAD, &queued) == 0 && queued == 0) return true;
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
  ASSERT_TRUE(WaitForListening(monitor)) << monitor.Output();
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
    ASSERT_TRUE(WaitForListening(monitor)) << monitor.Output();
    SendSecondNow();
    ASSERT_TRUE(monitor.ReadUntil("  ok\n")) << monitor.Output();
    Send(" 12.");  // cut short by the stop
    ASSERT_TRUE(WaitUntilRead()) << monitor.Output();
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
  ASSERT_TRUE(WaitForListening(monitor)) << monitor.Output();
  monitor.CloseOutput();
  Send(" 12.0000\r");
  EXPECT_EQ(monitor.Finish(), 0);
  EXPECT_TRUE(zorvek::vcalc::SameSettings(pty_.Settings(), before_));
}

// Piped into a pager left paused: the output takes nothing more, and a stop
// request still ends the monitor without anyone reading it, the line and
// its lock files given back.
TEST_F(DeviceListen, AStopEndsItWhileItsOutputIsAFullPipe) {
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
    Monitor monitor({"--device", pty_.SlavePath(), "--baud", "9600"});
    ASSERT_TRUE(WaitForListening(monitor)) << monitor.Output();
    const int pipeSize = fcntl(monitor.OutputFd(), F_SETPIPE_SZ, 4096);
    ASSERT_GT(pipeSize, 0);
    // Full: what is left is less than a line shown, which goes whole or not at all.
    const int full = pipeSize - 256;
    int queued = 0;
    for (int i = 0; i < 500 && queued < full; ++i) {
      Send(" 12.0000\r 12.0000\r 12.0000\r 12.0000\r");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(ioctl(monitor.OutputFd(), FIONREAD, &queued), 0);
    }
    ASSERT_GE(queued, full) << "the output never filled";
    monitor.Signal(stop);
    siginfo_t ended{};
    for (int i = 0; i < 500 && ended.si_pid == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_EQ(waitid(P_PID, static_cast<id_t>(monitor.Pid()), &ended, WEXITED | WNOHANG | WNOWAIT), 0);
    }
    EXPECT_NE(ended.si_pid, 0) << "still blocked 5 s after signal " << stop;
    EXPECT_EQ(monitor.Finish(), 0) << "after signal " << stop;
    EXPECT_TRUE(zorvek::vcalc::SameSettings(pty_.Settings(), before_)) << "after signal " << stop;
    EXPECT_TRUE(std::filesystem::is_empty(zorvek::vcalc::TestLockDirectory())) << "after signal " << stop;
  }
}

// A line that waited on the port was sent before the monitor listened:
// it is no line of the run, and the run's first line is not judged by it.
TEST_F(DeviceListen, DiscardsWhatWaitedOnThePortBeforeItListened) {
  pty_.MakeRaw();
  const termios raw = pty_.Settings();
  Send(" 12.0000\r");
  pollfd waiting{pty_.Slave(), POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 5000), 1);
  int queued = 0;
  ASSERT_EQ(ioctl(pty_.Slave(), FIONREAD, &queued), 0);
  ASSERT_EQ(queued, 9);

  Monitor monitor({"--device", pty_.SlavePath(), "--baud", "9600", "--lines", "1"});
  ASSERT_TRUE(monitor.ReadUntil("Ctrl+C ends\n")) << monitor.Output();
  SendSecondNow();
  EXPECT_EQ(monitor.Finish(), 0) << monitor.Output();
  const std::string& out = monitor.Output();
  EXPECT_EQ(out.find("12.0000"), std::string::npos) << out;
  EXPECT_EQ(out.find("WRONG"), std::string::npos) << out;
  EXPECT_EQ(Count(out, "\\r\"  ok\n"), 1u) << out;
  EXPECT_NE(out.find("summary: 1 line\n"), std::string::npos) << out;
  EXPECT_TRUE(zorvek::vcalc::SameSettings(pty_.Settings(), raw));
}

TEST(DeviceListenLost, AHangUpEndsTheRunWithTheSummary) {
  Pty line;
  const std::string slave = line.SlavePath();
  Monitor monitor({"--device", slave, "--baud", "1200"});
  ASSERT_TRUE(monitor.ReadUntil("listening on")) << monitor.Output();
  line.HangUp();
  EXPECT_EQ(monitor.Finish(), 1) << monitor.Output();
  EXPECT_NE(monitor.Output().find("summary: 0 lines\n"), std::string::npos) << monitor.Output();
  EXPECT_NE(monitor.Output().find(slave + " went away"), std::string::npos) << monitor.Output();
}

// The most memory the process has held, in kB.
long PeakKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Writes `bytes` into the line while taking what the monitor prints, so
// that neither waits on the other, until the monitor has read them all;
// false when the bound passes first.
bool SendWhileTaking(const Pty& line, Monitor& monitor, const std::string& bytes) {
  const int master = line.Master();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd watched[] = {{master, POLLOUT, 0}, {monitor.OutputFd(), POLLIN, 0}};
    if (poll(watched, 2, 100) <= 0) continue;
    if ((watched[1].revents & POLLIN) != 0) monitor.TakeOutput();
    if ((watched[0].revents & POLLOUT) == 0) continue;
    const ssize_t got = write(master, bytes.data() + sent, std::min<std::size_t>(bytes.size() - sent, 4096));
    if (got > 0) sent += static_cast<std::size_t>(got);
  }
  // The line's input queue is shared by every descriptor of the slave, so
  // once it is empty the monitor has read all that was sent.
  for (int queued = 1; queued > 0;) {
    if (std::chrono::steady_clock::now() > deadline || ioctl(line.Slave(), FIONREAD, &queued) != 0) return false;
    pollfd readable{monitor.OutputFd(), POLLIN, 0};
    if (poll(&readable, 1, 10) > 0) monitor.TakeOutput();
  }
  return true;
}

// 64 MB without a CR once grew the monitor by as much and then printed it
// as one line; a flood of bare CRs printed a line for each. The long line
// is shown once, cut, and held in no more than its first bytes; the flood
// is counted, once a second, and the summary still has every line.
TEST_F(DeviceListen, AFloodKeepsItsMemoryAndItsOutputBounded) {
  Monitor monitor({"--device", pty_.SlavePath(), "--baud", "9600"});
  ASSERT_TRUE(WaitForListening(monitor)) << monitor.Output();
  ASSERT_EQ(fcntl(pty_.Master(), F_SETFL, fcntl(pty_.Master(), F_GETFL) | O_NONBLOCK), 0);
  const long before = PeakKilobytes(monitor.Pid());
  ASSERT_TRUE(SendWhileTaking(pty_, monitor, std::string(8 << 20, 'x'))) << monitor.Output().size();
  const long grown = PeakKilobytes(monitor.Pid()) - before;
  constexpr std::size_t Flood = 200000;
  // The first CR ends the long line; each after it is an empty line.
  ASSERT_TRUE(SendWhileTaking(pty_, monitor, std::string(1 + Flood, '\r'))) << monitor.Output().size();
  monitor.Signal(SIGINT);
  EXPECT_EQ(monitor.Finish(), 0);
  const std::string& out = monitor.Output();
  EXPECT_LT(grown, 2048) << "kB more for one long line";
  EXPECT_EQ(Count(out, "\"  WRONG: longer than any time line, cut after 64 bytes\n"), 1u) << out.substr(0, 4096);
  EXPECT_LT(out.size(), 64u * 1024) << out.substr(0, 4096);
  // One empty line shown, the rest counted.
  std::size_t counted = 0;
  for (std::size_t at = out.find(" more empty line"); at != std::string::npos; at = out.find(" more empty line", at + 1)) {
    counted += std::stoul(out.substr(out.rfind(' ', at - 1) + 1));
  }
  EXPECT_EQ(Count(out, "  \"\\r\"  WRONG second"), 1u) << out.substr(0, 4096);
  EXPECT_EQ(counted, Flood - 1) << out.substr(0, 4096);
  EXPECT_NE(out.find("summary: " + std::to_string(Flood + 1) + " lines\n"), std::string::npos) << out.substr(0, 4096);
  EXPECT_TRUE(zorvek::vcalc::SameSettings(pty_.Settings(), before_));
}

struct RefusalCase {
  std::vector<std::string> arguments;
  int status;
  std::string message;
};

TEST(DeviceListenRefused, ClearMessagesForDevicesItCannotUse) {
  const std::vector<RefusalCase> cases = {
      {{"--device", "/dev/zorvek-no-such-port", "--baud", "9600"}, 1,
       "zorvek-monitor: /dev/zorvek-no-such-port: does not exist (is the adapter plugged in?"},
      {{"--device", "/dev/null", "--baud", "9600"}, 1,
       "zorvek-monitor: /dev/null: is a device of another kind (character device 1:3), not a serial port"},
      {{"--device", "/dev/null", "--baud", "4800"}, 2, "--baud must be 1200, 2400 or 9600, not 4800\nusage:"},
      {{"--speed", "9600"}, 2, "unknown option --speed\nusage:"},
      // Texts from outside come back with their control bytes spelled out.
      {{"--device", "/dev/zorvek-\x1b[2J\n", "--baud", "9600"}, 1,
       "zorvek-monitor: /dev/zorvek-\\x1b[2J\\n: does not exist"},
      {{"--speed\x1b]0;x\a", "9600"}, 2, "unknown option --speed\\x1b]0;x\\x07\nusage:"},
  };
  for (const RefusalCase& refusal : cases) {
    Monitor monitor(refusal.arguments);
    EXPECT_EQ(monitor.Finish(), refusal.status) << monitor.Output();
    EXPECT_NE(monitor.Output().find(refusal.message), std::string::npos) << monitor.Output();
  }
}

// The monitor judges a device with the tool's own code: nothing but a
// serial port that no other program holds is opened, and nothing it
// refuses is changed.
class DeviceListenJudged : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zorvek-monitor-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Refused with status 1 and `told`, the device unopened (unless a
  // session's terminal, which the kernel tells only of an open one) and
  // unchanged.
  void ExpectRefusedUnopened(const std::string& device, const std::string& told, const MonitorStart& start = {},
                             bool mayOpen = false) {
    SCOPED_TRACE(device);
    std::optional<zorvek::vcalc::OpenWatch> opens;
    if (!mayOpen && (device.starts_with("/dev/pts/") || device.starts_with(dir_.string()))) opens.emplace(device);
    Monitor monitor({"--device", device, "--baud", "9600", "--lines", "1"}, start);
    EXPECT_EQ(monitor.Finish(), 1) << monitor.Output();
    EXPECT_NE(monitor.Output().find("zorvek-monitor: " + device + ": " + told), std::string::npos) << monitor.Output();
    EXPECT_EQ(monitor.Output().find("listening on"), std::string::npos) << monitor.Output();
    if (opens) {
      opens->Take(zorvek::vcalc::Now());
      EXPECT_EQ(opens->Opens(), 0u) << "the device was opened";
    }
    EXPECT_TRUE(zorvek::vcalc::SameSettings(pty_.Settings(), before_));
  }

  std::filesystem::path dir_;
  Pty pty_;
  const termios before_ = pty_.Settings();
};

TEST_F(DeviceListenJudged, AFifoIsRefusedUnopened) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ExpectRefusedUnopened(fifo, "is a FIFO, not a serial port");
}

// Its own terminal, by either name, is the user's screen and keyboard.
TEST_F(DeviceListenJudged, ItsOwnTerminalIsRefusedAndLeftAsItWas) {
  for (const std::string& device : {std::string("/dev/tty"), pty_.SlavePath()}) {
    ExpectRefusedUnopened(device, "is this tool's own terminal", {pty_.Slave()});
  }
}

TEST_F(DeviceListenJudged, APortAnotherProgramHoldsIsRefused) {
  // Another session on it: a getty or a shell.
  {
    const OtherHolder session([line = pty_.Slave()] { return ioctl(line, TIOCSCTTY, 0) == 0; });
    ASSERT_TRUE(session.Prepared());
    ExpectRefusedUnopened(pty_.SlavePath(),
                          "is a session's controlling terminal, led by process " + std::to_string(session.Pid()), {},
                          true);
  }
  // A live lock file, as minicom and cu leave.
  {
    const OtherHolder holder([] { return true; });
    const std::string lockFile = zorvek::vcalc::TestLockDirectory() + "/LCK.." +
                                 std::filesystem::path(pty_.SlavePath()).filename().string();
    std::ofstream(lockFile) << std::to_string(holder.Pid()) << "\n";
    ExpectRefusedUnopened(pty_.SlavePath(), "is in use: process " + std::to_string(holder.Pid()));
    std::filesystem::remove(lockFile);
  }
  // The flock a run of the tool holds.
  ASSERT_EQ(flock(pty_.Slave(), LOCK_EX | LOCK_NB), 0);
  Monitor monitor({"--device", pty_.SlavePath(), "--baud", "9600", "--lines", "1"});
  EXPECT_EQ(monitor.Finish(), 1) << monitor.Output();
  EXPECT_NE(monitor.Output().find(": is in use: process " + std::to_string(getpid())), std::string::npos)
      << monitor.Output();
  EXPECT_TRUE(zorvek::vcalc::SameSettings(pty_.Settings(), before_));
}

// One answer for both programs to "why can I not open it?".
TEST_F(DeviceListenJudged, NoAccessIsAnsweredAsTheToolAnswersIt) {
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no group dialout on this machine";
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  struct stat line {};
  ASSERT_EQ(fstat(pty_.Slave(), &line), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const std::string node = (dir_ / "port").string();
  ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0660, line.st_rdev), 0);
  ASSERT_EQ(chown(node.c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(chmod(node.c_str(), 0660), 0);
  ExpectRefusedUnopened(node,
                        "permission denied; the device belongs to group dialout: sudo usermod -aG dialout $USER, then "
                        "log in again",
                        {-1, true});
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
