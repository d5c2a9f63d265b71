/*
 * Checks which bit rates map to a termios speed, and the comparison of the line settings asked for
 * with those taken. Each comparison gets one RawLineSettings result and a copy of it, altered in
 * one place or not at all, so the answer can only come from that alteration.
 */
#include "platform/linux/TermiosLine.h"

#include <gtest/gtest.h>

#include <functional>

namespace zorvek::linux_platform {
namespace {

TEST(TermiosSpeed, OnlyTheToolsSpeeds) {
  EXPECT_EQ(TermiosSpeed(1200), B1200);
  EXPECT_EQ(TermiosSpeed(2400), B2400);
  EXPECT_EQ(TermiosSpeed(9600), B9600);
  for (int other : {0, 300, 4800, 9601, 19200, 115200}) EXPECT_FALSE(TermiosSpeed(other)) << other;
}

struct Shortfall {
  const char* named;
  std::function<void(termios&)> take;
};

TEST(RefusedLineSetting, NamesWhatTheDeviceDidNotTake) {
  termios found{};
  // These flags contradict 8 data bits, no parity, 1 stop bit and no flow control, so
  // RawLineSettings has to clear them. Were PARENB left in asked, the case that sets it would
  // change nothing and get an empty answer.
  found.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS;
  found.c_iflag = IXON;
  const termios asked = RawLineSettings(found, B2400);
  EXPECT_EQ(RefusedLineSetting(asked, asked), "");

  const Shortfall cases[] = {
      {"2400 bit/s", [](termios& t) { cfsetospeed(&t, B9600); }},
      {"2400 bit/s", [](termios& t) { cfsetispeed(&t, B1200); }},
      {"8 data bits", [](termios& t) { t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7; }},
      {"no parity", [](termios& t) { t.c_cflag |= PARENB; }},
      {"no parity", [](termios& t) { t.c_cflag |= CMSPAR; }},
      {"1 stop bit", [](termios& t) { t.c_cflag |= CSTOPB; }},
      {"no flow control", [](termios& t) { t.c_cflag |= CRTSCTS; }},
      {"no flow control", [](termios& t) { t.c_iflag |= IXOFF; }},
  };
  for (const Shortfall& c : cases) {
    termios taken = asked;
    c.take(taken);
    EXPECT_EQ(RefusedLineSetting(asked, taken), c.named);
  }
}

TEST(RefusedLineSetting, AnInputSpeedOfZeroIsTheOutputSpeed) {
  const termios asked = RawLineSettings(termios{}, B1200);
  termios taken = asked;
  cfsetispeed(&taken, B0);
  EXPECT_EQ(RefusedLineSetting(asked, taken), "");
}

}  // namespace
}  // namespace zorvek::linux_platform
