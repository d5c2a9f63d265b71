/*
 * Turns a speed into its termios constant, builds the settings to ask of a line from the ones it
 * had, and compares what was asked with what the device took. The caller sets the line and reads
 * it back between the last two steps, as nothing here touches a descriptor. One table of speeds
 * serves both directions, from number to constant and back.
 */
#include "platform/linux/TermiosLine.h"

#include <array>
#include <utility>

#include "base/LineSpeeds.h"

namespace zorvek::linux_platform {
namespace {

constexpr std::array<std::pair<int, speed_t>, 3> TermiosSpeeds{{{1200, B1200}, {2400, B2400}, {9600, B9600}}};

// Compares position by position, so the table must keep the order of LineSpeeds as well as its
// values; the size check comes first to keep the index within both.
constexpr bool CoversTheLineSpeeds() {
  if (TermiosSpeeds.size() != LineSpeeds.size()) return false;
  for (std::size_t i = 0; i < LineSpeeds.size(); ++i) {
    if (TermiosSpeeds[i].first != LineSpeeds[i]) return false;
  }
  return true;
}
static_assert(CoversTheLineSpeeds(), "every line speed needs its termios constant");

constexpr tcflag_t ParityBits = PARENB | PARODD | CMSPAR;

std::string SpeedText(speed_t termiosSpeed) {
  for (const auto& [speed, constant] : TermiosSpeeds) {
    if (constant == termiosSpeed) return std::to_string(speed) + " bit/s";
  }
  return "the speed";
}

}  // namespace

std::optional<speed_t> TermiosSpeed(int speed) {
  for (const auto& [listed, constant] : TermiosSpeeds) {
    if (listed == speed) return constant;
  }
  return std::nullopt;
}

termios RawLineSettings(const termios& original, speed_t termiosSpeed) {
  termios t = original;
  cfmakeraw(&t);
  // cfmakeraw clears only IXON of these three, so the other two could survive from the original.
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | ParityBits | CSTOPB | CRTSCTS | HUPCL);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, termiosSpeed);
  cfsetospeed(&t, termiosSpeed);
  return t;
}

std::string RefusedLineSetting(const termios& asked, const termios& taken) {
  const speed_t takenIn = cfgetispeed(&taken);
  // An input speed of 0 means "as the output".
  if (cfgetospeed(&taken) != cfgetospeed(&asked) || (takenIn != 0 && takenIn != cfgetispeed(&asked))) {
    return SpeedText(cfgetospeed(&asked));
  }
  if ((taken.c_cflag & CSIZE) != (asked.c_cflag & CSIZE)) return "8 data bits";
  if ((taken.c_cflag & ParityBits) != (asked.c_cflag & ParityBits)) return "no parity";
  if ((taken.c_cflag & CSTOPB) != (asked.c_cflag & CSTOPB)) return "1 stop bit";
  const tcflag_t softFlow = IXON | IXOFF | IXANY;
  if ((taken.c_cflag & CRTSCTS) != (asked.c_cflag & CRTSCTS) ||
      (taken.c_iflag & softFlow) != (asked.c_iflag & softFlow)) {
    return "no flow control";
  }
  return {};
}

}  // namespace zorvek::linux_platform
