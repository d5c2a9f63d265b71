#include "platform/linux/port/LineSettings.h"

#include <gtest/gtest.h>

#include <functional>

namespace zorvek::linux_platform {
namespace {

TEST(TermiosSpeed, EachSpeedALineCanBeSetTo) {
  EXPECT_EQ(TermiosSpeed(1200), B1200);
  EXPECT_EQ(TermiosSpeed(2400), B2400);
  EXPECT_EQ(TermiosSpeed(9600), B9600);
  EXPECT_EQ(TermiosSpeed(4800), B4800);
  EXPECT_EQ(TermiosSpeed(115200), B115200);
  // 0 would hang the line up.
  for (int other : {0, -1, 9601, 1000000000}) EXPECT_FALSE(TermiosSpeed(other)) << other;
}

struct Shortfall {
  const char* named;
  std::function<void(termios&)> take;
};

TEST(RefusedLineSetting, NamesWhatTheDeviceDidNotTake) {
  termios found{};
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

struct Change {
  const char* words;
  std::function<void(termios&)> make;
};

// What another program did to the line, in the words the user is given:
// each change named with what it now is and what it was.
TEST(ChangedLineSettings, NamesEachChangeInWords) {
  const termios set = RawLineSettings(termios{}, B9600);
  EXPECT_TRUE(SameLineSettings(set, set));
  EXPECT_EQ(ChangedLineSettings(set, set), "");

  const Change cases[] = {
      {"the speed (300 bit/s, not 9600)", [](termios& t) { 
         cfsetospeed(&t, B300);
         cfsetispeed(&t, B300);
        }},
      {"the data bits (7, not 8), the parity (even, not none)",
       [](termios& t) { t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB; }},
      {"the parity (mark, not none)", [](termios& t) { t.c_cflag |= PARENB | PARODD | CMSPAR; }},
      {"the stop bits (2, not 1)", [](termios& t) { t.c_cflag |= CSTOPB; }},
      {"the flow control (the line may now wait for the far end)", [](termios& t) { t.c_iflag |= IXON; }},
      {"the modem-status lines (now heeded)", [](termios& t) { t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL); }},
      {"the hang-up on close", [](termios& t) { t.c_cflag |= HUPCL; }},
      {"output processing turned on (OPOST OCRNL), which sends every carriage return as a line feed",
       [](termios& t) { t.c_oflag |= OPOST | OCRNL; }},
      {"the echo (what arrives is sent back)", [](termios& t) { t.c_lflag |= ECHO; }},
      {"the control characters", [](termios& t) { t.c_cc[VMIN] = 1; }},
  };
  for (const Change& c : cases) {
    termios found = set;
    c.make(found);
    EXPECT_FALSE(SameLineSettings(found, set)) << c.words;
    EXPECT_EQ(ChangedLineSettings(set, found), c.words);
  }
}

}  // namespace
}  // namespace zorvek::linux_platform
