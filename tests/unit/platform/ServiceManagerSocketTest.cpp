#include "platform/linux/process/ServiceManagerSocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "StandInServiceManager.h"

namespace zorvek::linux_platform {
namespace {

using namespace std::chrono_literals;
using test_support::StandInServiceManager;

// A string that is no address gives an empty optional, and so a socket with nowhere to send.
ServiceManagerSocket SocketTo(const std::string& address) {
  return ServiceManagerSocket(ParseNotifySocket(address.c_str()));
}

TEST(ServiceManagerSocket, OnlyAnAbsolutePathOrAnAbstractNameIsAnAddress) {
  struct Case {
    const char* value;
    bool address;
  };
  // Each built by appending: g++ 12's -Wrestrict misreads a literal put
  // before a string at -O3.
  const std::size_t longest = sizeof(sockaddr_un::sun_path) - 1;
  // On Linux sun_path has 108 bytes, so longest is 107. A path needs a closing null: a slash and
  // 107 letters are one too many, a slash and 106 just fit. An abstract name needs none, so the @
  // and 107 letters may fill all 108.
  const std::string tooLong = std::string("/").append(longest, 'p');
  const std::string abstractLongest = std::string("@").append(longest, 'p');
  const std::string pathLongest = std::string("/").append(longest - 1, 'p');
  const Case cases[] = {
      {nullptr, false}, {"", false},         {"@", false},       {"/", false},
      {"run/notify", false}, {"vsock:2:999", false}, {tooLong.c_str(), false},
      {"/run/systemd/notify", true}, {"@/org/freedesktop/notify", true},
      {pathLongest.c_str(), true},  {abstractLongest.c_str(), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseNotifySocket(c.value).has_value(), c.address) << (c.value != nullptr ? c.value : "(unset)");
  }
}

TEST(ServiceManagerSocket, TheWatchdogIsAskedOfThisProcessOnly) {
  struct Case {
    const char* usec;
    // Optional because unset and empty differ: with no process number the request holds for this
    // process, while an empty one is malformed and refuses it.
    std::optional<std::string> pid;
    bool asked;
  };
  const std::string self = std::to_string(getpid());
  // The parent's number is well formed and belongs to a live process, so only the comparison with
  // our own can refuse it.
  const std::string parent = std::to_string(getppid());
  const Case cases[] = {
      {"10000000", std::nullopt, true}, {"10000000", self, true},   {"10000000", parent, false},
      {"10000000", "", false},          {"10000000", "1x", false},  {nullptr, std::nullopt, false},
      {"0", std::nullopt, false},       {"", std::nullopt, false},  {"-10", std::nullopt, false},
      {"10s", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WatchdogAskedOfThisProcess(c.usec, c.pid ? c.pid->c_str() : nullptr), c.asked)
        << (c.usec != nullptr ? c.usec : "(unset)") << " for " << c.pid.value_or("(unset)");
  }
  EXPECT_EQ(ServiceManagerSocket(std::nullopt, 10s).Requests().watchdog, false) << "a keep-alive with nowhere to go";
}

TEST(ServiceManagerSocket, EachMessageIsOneDatagramAtAPathOrAnAbstractName) {
  for (const auto kind : {StandInServiceManager::Kind::Path, StandInServiceManager::Kind::Abstract}) {
    StandInServiceManager manager(kind);
    ServiceManagerSocket notifier = SocketTo(manager.Address());
    EXPECT_TRUE(notifier.Requests().notifications);
    notifier.Send("READY=1");
    notifier.Send("STATUS=1 of 3 sent, last 13.4512, clock synced");
    const auto notices = manager.Take(5s);
    EXPECT_EQ(StandInServiceManager::Messages(notices),
              (std::vector<std::string>{"READY=1", "STATUS=1 of 3 sent, last 13.4512, clock synced"}))
        << manager.Address();
    for (const auto& notice : notices) EXPECT_EQ(notice.sender, getpid());
  }
}

TEST(ServiceManagerSocket, NoListenerAndAFullQueueLoseTheMessageWithoutWaiting) {
  std::string gone;
  {
    // The manager ends with this block and just its address is kept, so the send below finds no
    // listener there.
    StandInServiceManager manager(StandInServiceManager::Kind::Path);
    gone = manager.Address();
  }
  SocketTo(gone).Send("READY=1");
  SocketTo("@zorvek-nobody-listens-" + std::to_string(getpid())).Send("READY=1");

  StandInServiceManager manager(StandInServiceManager::Kind::Abstract);
  const std::optional<NotifyAddress> address = ParseNotifySocket(manager.Address().c_str());
  ASSERT_TRUE(address);
  const int filler = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(filler, 0);
  std::size_t queued = 0;
  // Fills the manager's queue until a send fails. As the socket does not block, a full queue gives
  // EAGAIN instead of a wait; errno is checked before close can change it.
  while (sendto(filler, "fill", 4, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address->address),
                address->length) == 4) {
    ++queued;
  }
  EXPECT_EQ(errno, EAGAIN);
  close(filler);
  // A send that waited for room would hang here.
  SocketTo(manager.Address()).Send("WATCHDOG=1");
  const auto notices = manager.Take();
  // As many messages as were queued, with fill the last, show that WATCHDOG=1 was dropped. Closing
  // the filler does not take back what it had sent.
  EXPECT_EQ(notices.size(), queued);
  EXPECT_EQ(notices.empty() ? "" : notices.back().message, "fill");
}

}  // namespace
}  // namespace zorvek::linux_platform
