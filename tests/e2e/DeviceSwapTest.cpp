#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "E2eRun.h"
#include "OpenWatch.h"
#include "RealTime.h"

namespace zorvek::e2e {
namespace {

namespace fs = std::filesystem;

// Each lane is a port of its own, so that the lanes' runs do not lock one
// another out, and a name that flips between that port and a FIFO.
constexpr std::size_t Lanes = 25;
constexpr std::size_t RunsPerLane = 8;

struct Lane {
  VirtualCalculator calculator;
  fs::path fifo;
  fs::path named;
  fs::path toPort;
  fs::path toFifo;
  std::vector<RunResult> results;
};

// One name, swapped as fast as rename allows between a link to the port
// and a link to a FIFO: whatever the tool judged, only that may be opened.
TEST(DeviceSwap, ALinkFlippedBetweenAPortAndAFifoNeverOpensTheFifo) {
  char pattern[] = "/tmp/zorvek-e2e-swap-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::vector<Lane> lanes(Lanes);
  std::vector<vcalc::OpenWatch> fifoOpens;
  for (std::size_t i = 0; i < Lanes; ++i) {
    Lane& lane = lanes[i];
    const std::string n = std::to_string(i);
    lane.fifo = dir / ("fifo" + n);
    lane.named = dir / ("com1-" + n);
    lane.toPort = dir / ("port-link" + n);
    lane.toFifo = dir / ("fifo-link" + n);
    ASSERT_EQ(mkfifo(lane.fifo.c_str(), 0600), 0);
    fifoOpens.emplace_back(lane.fifo.string());
    fs::create_symlink(lane.calculator.SerialPath(1), lane.named);
  }

  std::atomic<bool> done{false};
  std::thread flipper([&] {
    while (!done.load(std::memory_order_relaxed)) {
      // A pass of all lanes between the swaps: each name is a port about
      // as long as it is a FIFO.
      for (Lane& lane : lanes) {
        (void)symlink(lane.calculator.SerialPath(1).c_str(), lane.toPort.c_str());
        (void)rename(lane.toPort.c_str(), lane.named.c_str());
      }
      for (Lane& lane : lanes) {
        (void)symlink(lane.fifo.c_str(), lane.toFifo.c_str());
        (void)rename(lane.toFifo.c_str(), lane.named.c_str());
      }
    }
  });
  std::vector<std::thread> runners;
  for (Lane& lane : lanes) {
    runners.emplace_back([&lane] {
      RunOptions options = ZorvekWith({"/N1"});
      options.devices[0] = lane.named.string();
      for (std::size_t run = 0; run < RunsPerLane; ++run) lane.results.push_back(lane.calculator.Run(options));
    });
  }
  for (std::thread& runner : runners) runner.join();
  done = true;
  flipper.join();

  for (vcalc::OpenWatch& fifo : fifoOpens) {
    fifo.Take(vcalc::Now());
    EXPECT_EQ(fifo.Opens(), 0U) << "a FIFO was opened";
  }
  fs::remove_all(dir);

  std::size_t sent = 0;
  std::size_t refused = 0;
  for (const Lane& lane : lanes) {
    for (const RunResult& result : lane.results) {
      if (result.status.ExitedWith(0)) {
        ++sent;
        ExpectTimeLines(result.Port(1), 1);
        EXPECT_EQ(result.console, "");
      } else {
        ++refused;
        EXPECT_TRUE(result.status.ExitedWith(1)) << Describe(result);
        EXPECT_EQ(result.console, FatalLine(68) + "\r\n") << Describe(result);
        EXPECT_NE(result.errors.find("is a FIFO, not a serial port"), std::string::npos) << result.errors;
        EXPECT_TRUE(result.Port(1).received.Bytes().empty());
      }
      ExpectLeftAsFound(result);
    }
  }
  // Both ends of the flip were met, or the test did not race anything.
  EXPECT_GT(sent, 0U);
  EXPECT_GT(refused, 0U);
}

// Without /proc the judged file cannot be reopened through its handle; the
// path is then not opened by name, which would let a swap in again.
TEST(DeviceSwap, WithoutProcThePortIsRefusedUnopened) {
#ifdef ZORVEK_SANITIZED_BINARY
  GTEST_SKIP() << "AddressSanitizer's runtime cannot find its own stack without /proc";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own needs root";
  if (std::system("/usr/bin/unshare --mount --propagation private /bin/true 2>/dev/null") != 0) {
    GTEST_SKIP() << "no mount namespace of its own can be made here";
  }
  VirtualCalculator calculator;
  RunOptions options = ZorvekWith({});
  options.program = "/usr/bin/unshare";
  options.arguments = {"--mount", "--propagation", "private", "/bin/sh", "-c",
                       "mount -t tmpfs none /proc && exec \"$0\" /N1", ZorvekBinary()};
  const RunResult result = calculator.Run(options);

  EXPECT_EQ(result.Port(1).opens, 0U) << "the port was opened";
  EXPECT_TRUE(result.status.ExitedWith(1)) << Describe(result);
  EXPECT_EQ(result.console, FatalLine(68) + "\r\n");
  EXPECT_NE(result.errors.find("/proc is not mounted"), std::string::npos) << result.errors;
  EXPECT_TRUE(result.Port(1).received.Bytes().empty());
  ExpectLeftAsFound(result);
}

}  // namespace
}  // namespace zorvek::e2e
