#include "platform/linux/terminal/StandardStreams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "Pty.h"

namespace zorvek::linux_platform {
namespace {

// An input that stays open, with a reading end for the tool and a writing
// end for whoever feeds it.
struct OpenInput {
  OwnedDescriptor read;
  OwnedDescriptor write;
  std::shared_ptr<vcalc::Pty> terminal;  // held for the terminal's case
};

struct Kind {
  const char* name;
  std::function<OpenInput()> make;
  friend void PrintTo(const Kind& test, std::ostream* out) { *out << test.name; }
};

// Writes one byte into the input unless the test ends first, so that a read
// that waits ends too, and fails the test rather than hanging it.
class Watchdog {
 public:
  explicit Watchdog(int writeEnd)
      : thread_([this, writeEnd] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(5), [this] { return finished_; })) {
            if (::write(writeEnd, "!", 1) != 1) ADD_FAILURE() << "a read that waits could not be ended";
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

class EmptyInputThatStaysOpen : public ::testing::TestWithParam<Kind> {};

// What another reader took leaves the input empty but open: the read finds
// nothing at once, and the open file that others share keeps its flags.
TEST_P(EmptyInputThatStaysOpen, GivesNothingAtOnceAndKeepsTheSharedFlags) {
  const OpenInput input = GetParam().make();
  ASSERT_TRUE(input.read.Valid() && input.write.Valid());
  const int flagsBefore = fcntl(input.read.Get(), F_GETFL);
  NoWaitReader reader(input.read.Get());
  unsigned char byte = 0;
  {
    const Watchdog watchdog(input.write.Get());
    EXPECT_EQ(reader.ReadByte(byte), NoWaitReader::Got::Nothing);
  }
  EXPECT_EQ(fcntl(input.read.Get(), F_GETFL), flagsBefore);

  ASSERT_EQ(::write(input.write.Get(), "k", 1), 1);
  EXPECT_EQ(reader.ReadByte(byte), NoWaitReader::Got::Byte);
  EXPECT_EQ(byte, 'k');
}

OpenInput Pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  return {OwnedDescriptor(ends[0]), OwnedDescriptor(ends[1]), nullptr};
}

OpenInput NamedFifo() {
  const std::string path = std::filesystem::temp_directory_path() / ("zorvek-fifo-" + std::to_string(getpid()));
  if (mkfifo(path.c_str(), 0600) != 0) return {};
  // The writing end first, read-write so that neither open waits.
  OwnedDescriptor write(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  OpenInput input{OwnedDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), std::move(write), nullptr};
  ::unlink(path.c_str());
  return input;
}

OpenInput SocketPair() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return {};
  return {OwnedDescriptor(ends[0]), OwnedDescriptor(ends[1]), nullptr};
}

OpenInput Terminal() {
  auto terminal = std::make_shared<vcalc::Pty>();
  terminal->MakeRaw();
  return {OwnedDescriptor(::open(terminal->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)),
          OwnedDescriptor(dup(terminal->Master())), terminal};
}

INSTANTIATE_TEST_SUITE_P(Kinds, EmptyInputThatStaysOpen,
                         ::testing::Values(Kind{"Pipe", Pipe}, Kind{"Fifo", NamedFifo}, Kind{"Socket", SocketPair},
                                           Kind{"Terminal", Terminal}),
                         [](const ::testing::TestParamInfo<Kind>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace zorvek::linux_platform
