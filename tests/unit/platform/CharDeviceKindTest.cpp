#include "platform/linux/port/DeviceCheck.h"

#include <gtest/gtest.h>

namespace zorvek::linux_platform {
namespace {

struct Numbers {
  unsigned major;
  unsigned minor;
  bool listedAsTerminal;
  CharDeviceKind kind;
};

TEST(CharDeviceKind, OnlyTerminalLinesArePorts) {
  using K = CharDeviceKind;
  const Numbers cases[] = {
      {4, 64, true, K::Port},              // a built-in UART
      {188, 0, true, K::Port},             // a USB adapter
      {166, 0, true, K::Port},             // a USB modem-class adapter
      {136, 3, false, K::Port},            // a pty slave, not in sysfs
      {143, 1048575, false, K::Port},      // the last pty slave major
      {1, 3, false, K::OtherDevice},       // /dev/null
      {1, 5, false, K::OtherDevice},       // /dev/zero
      {1, 7, false, K::OtherDevice},       // /dev/full
      {10, 130, false, K::OtherDevice},    // a watchdog
      {144, 0, false, K::OtherDevice},     // just past the pty slaves
      {5, 2, true, K::TerminalMaster},     // /dev/ptmx, which sysfs lists
      {128, 0, false, K::TerminalMaster},  // a pty master
      {2, 0, true, K::TerminalMaster},     // a legacy pty master
      {5, 0, true, K::ControllingTerminal},
      {5, 1, true, K::SystemConsole},
      {4, 0, true, K::VirtualConsole},
      {4, 63, true, K::VirtualConsole},
  };
  for (const Numbers& c : cases) {
    EXPECT_EQ(KindOfCharDevice(c.major, c.minor, c.listedAsTerminal), c.kind) << c.major << ":" << c.minor;
  }
}

TEST(CharDeviceKind, SysfsTellsTerminalsFromOtherDevices) {
  EXPECT_TRUE(ListedAsTerminal(5, 0));  // /dev/tty, on any Linux with sysfs
  EXPECT_FALSE(ListedAsTerminal(1, 3));
  EXPECT_FALSE(ListedAsTerminal(4095, 4095));
}

}  // namespace
}  // namespace zorvek::linux_platform
