#include "platform/linux/terminal/StandardStreams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "Pty.h"

namespace zorvek::linux_platform {
namespace {

// The stream's own open file keeps its flags: the shell shares it.
bool Blocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0; }

// Writes until the stream refuses; a write that waited would hang here.
std::size_t FillUntilRefused(NoWaitWriter& writer, std::size_t chunkSize) {
  const std::string chunk(chunkSize, '#');
  std::size_t taken = 0;
  for (;;) {
    const ssize_t n = writer.Write(chunk);
    if (n <= 0) {
      EXPECT_EQ(n, -1);
      EXPECT_EQ(errno, EAGAIN);
      return taken;
    }
    taken += static_cast<std::size_t>(n);
  }
}

TEST(NoWaitWriter, APipeTakesWhatFitsThenRefusesWithoutWaiting) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  {
    NoWaitWriter writer(fds[1]);
    EXPECT_EQ(FillUntilRefused(writer, 4096), static_cast<std::size_t>(fcntl(fds[1], F_GETPIPE_SZ)));
    // A page of room: a longer text is cut there.
    std::string page(4096, '\0');
    ASSERT_EQ(::read(fds[0], page.data(), page.size()), 4096);
    EXPECT_EQ(writer.Write(std::string(6000, 'x')), 4096);
    EXPECT_TRUE(Blocking(fds[1]));
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(NoWaitWriter, ATerminalNobodyReadsRefusesWithoutWaiting) {
  const vcalc::Pty terminal;
  NoWaitWriter writer(terminal.Slave());
  // More than the terminal can hold: taken in part, then refused.
  EXPECT_GT(FillUntilRefused(writer, 1 << 20), 0u);
  EXPECT_TRUE(Blocking(terminal.Slave()));
}

// Opened anew, a master would be another terminal's, and its far end nobody's.
TEST(NoWaitWriter, APseudoTerminalsMasterIsWrittenItself) {
  const vcalc::Pty terminal;
  terminal.MakeRaw();
  NoWaitWriter writer(terminal.Master());
  EXPECT_EQ(writer.Descriptor(), terminal.Master());
  ASSERT_EQ(writer.Write("x"), 1);
  pollfd p{terminal.Slave(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10'000), 1);
  char got = 0;
  EXPECT_EQ(::read(terminal.Slave(), &got, 1), 1);
  EXPECT_EQ(got, 'x');
}

}  // namespace
}  // namespace zorvek::linux_platform
