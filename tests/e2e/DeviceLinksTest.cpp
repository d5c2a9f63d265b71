#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "E2eRun.h"

namespace zorvek::e2e {
namespace {

namespace fs = std::filesystem;

// A named link to a port, as udev makes them, is the port itself. What a
// link may lead to that is no port is in the table of device refusals.
TEST(DeviceLink, ToAPseudoTerminalIsFollowed) {
  char pattern[] = "/tmp/zorvek-e2e-links-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  VirtualCalculator calculator;
  fs::create_symlink(calculator.SerialPath(1), dir / "com1");
  RunOptions options = ZorvekWith({});
  options.devices[0] = (dir / "com1").string();
  const RunResult result = RunEarlyInSecond(calculator, options);
  fs::remove_all(dir);

  ASSERT_TRUE(result.status.ExitedWith(0)) << Describe(result);
  ExpectTimeLines(result.Port(1), 1);
  ExpectLeftAsFound(result);
}

}  // namespace
}  // namespace zorvek::e2e
