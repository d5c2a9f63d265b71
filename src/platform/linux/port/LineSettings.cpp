/*
 * Builds the raw settings for a port's line and puts the differences between two sets of settings
 * into words. RefusedLineSetting stops at the first setting the device did not take, while
 * ChangedLineSettings gathers the differences between the line as it was set and as it was found
 * later. Both work on termios values the caller has read and share the speed table and the bit
 * masks; only the line discipline functions near the end use a descriptor themselves.
 */
#include "platform/linux/port/LineSettings.h"

#include <linux/tty.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "base/RunSettings.h"

namespace zorvek::linux_platform {

namespace {

// Every speed a line can be set to, by this tool or by another program
// that the user is told of. B0 is no speed but a hang-up.
constexpr std::pair<int, speed_t> TermiosSpeeds[] = {
    {0, B0},         {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},     {200, B200},       {300, B300},       {600, B600},       {1200, B1200},
    {1800, B1800},   {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
    {921600, B921600}};

// The table may list more speeds than LineSpeeds, and in another order; only a speed missing from
// it stops the build.
constexpr bool CoversTheLineSpeeds() {
  for (const int speed : LineSpeeds) {
    if (std::find_if(std::begin(TermiosSpeeds), std::end(TermiosSpeeds),
                     [speed](const auto& listed) { return listed.first == speed; }) == std::end(TermiosSpeeds)) {
      return false;
    }
  }
  return true;
}
static_assert(CoversTheLineSpeeds(), "every line speed needs its termios constant");

constexpr tcflag_t ParityBits = PARENB | PARODD | CMSPAR;
constexpr tcflag_t SoftFlow = IXON | IXOFF | IXANY;

// A rate outside the table gives "another", so that the message still reads: the speed (another
// bit/s, not 9600).
std::string BitRate(speed_t termiosSpeed) {
  for (const auto& [speed, constant] : TermiosSpeeds) {
    if (constant == termiosSpeed) return std::to_string(speed);
  }
  return "another";
}

std::string DataBits(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return "5";
    case CS6:
      return "6";
    case CS7:
      return "7";
    default:
      return "8";
  }
}

// PARODD and CMSPAR mean nothing without PARENB, so it is looked at first. With CMSPAR the parity
// bit is constant: PARENB | CMSPAR gives "space", and PARODD added to them "mark".
std::string Parity(tcflag_t cflag) {
  if ((cflag & PARENB) == 0) return "none";
  const bool odd = (cflag & PARODD) != 0;
  if ((cflag & CMSPAR) != 0) return odd ? "mark" : "space";
  return odd ? "odd" : "even";
}

// Output flags by name; OPOST turns the others on.
constexpr std::pair<tcflag_t, const char*> OutputFlags[] = {
    {OPOST, "OPOST"}, {OLCUC, "OLCUC"}, {ONLCR, "ONLCR"},   {OCRNL, "OCRNL"},
    {ONOCR, "ONOCR"}, {ONLRET, "ONLRET"}, {OFILL, "OFILL"}, {TABDLY, "TABDLY"}};

std::string OutputChange(tcflag_t set, tcflag_t found) {
  std::string names;
  for (const auto& [flag, name] : OutputFlags) {
    // Compared under the mask rather than tested as one bit, as TABDLY covers a field of several.
    if ((found & flag) == (set & flag)) continue;
    if (!names.empty()) names += ' ';
    names += (found & flag) != 0 ? name : std::string("no ") + name;
  }
  // Without OPOST the other flags have no effect, so they are named and no more is said. A raw
  // line found with OPOST | ONLCR goes on to give "output processing turned on (OPOST ONLCR)".
  if ((found & OPOST) == 0) return "the output flags (" + names + ")";
  std::string text = "output processing turned on (" + names + ")";
  // The only one that changes a time line: its end.
  if ((found & OCRNL) != 0) text += ", which sends every carriage return as a line feed";
  return text;
}

// The speed has words of its own; these bits only encode it.
constexpr tcflag_t SpeedBits = CBAUD | CBAUDEX | CIBAUD;
// Control bits that ChangedLineSettings has words for, HUPCL and CREAD apart; a bit added here
// without a message there would change unreported.
constexpr tcflag_t FrameBits = CSIZE | ParityBits | CSTOPB | CRTSCTS | CLOCAL;

void Add(std::string& list, const std::string& part) {
  if (!list.empty()) list += ", ";
  list += part;
}

// The line disciplines by name.
constexpr std::pair<int, const char*> Named[] = {
    {N_TTY, "N_TTY"},     {N_SLIP, "N_SLIP"},       {N_MOUSE, "N_MOUSE"},     {N_PPP, "N_PPP"},
    {N_STRIP, "N_STRIP"}, {N_AX25, "N_AX25"},       {N_X25, "N_X25"},         {N_6PACK, "N_6PACK"},
    {N_HDLC, "N_HDLC"},   {N_SYNC_PPP, "N_SYNC_PPP"}, {N_HCI, "N_HCI"},       {N_SLCAN, "N_SLCAN"},
    {N_PPS, "N_PPS"},     {N_CAIF, "N_CAIF"},       {N_GSM0710, "N_GSM0710"}, {N_NCI, "N_NCI"},
    {N_NULL, "N_NULL"},   {N_MCTP, "N_MCTP"}};

}  // namespace

std::optional<speed_t> TermiosSpeed(int speed) {
  // B0 would hang the line up, so its entry serves to name a speed that was found, not to set one.
  if (speed <= 0) return std::nullopt;
  for (const auto& [listed, constant] : TermiosSpeeds) {
    if (listed == speed) return constant;
  }
  return std::nullopt;
}

termios RawLineSettings(const termios& original, speed_t termiosSpeed) {
  termios t = original;
  cfmakeraw(&t);
  t.c_iflag &= ~SoftFlow;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | ParityBits | CSTOPB | CRTSCTS | HUPCL);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  // This has to follow cfmakeraw, which sets VMIN to 1. With both at 0 a read does not wait: it
  // returns what has arrived, or 0 bytes.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, termiosSpeed);
  cfsetospeed(&t, termiosSpeed);
  return t;
}

// tcsetattr succeeds when any of the changes could be made, so only a comparison with the settings
// read back shows what is lacking. Except for the speed the words are fixed, so `asked` must come
// from RawLineSettings. Asked for 9600, a device with output 9600 and input 0 passes, while input
// 1200 gives "9600 bit/s".
std::string RefusedLineSetting(const termios& asked, const termios& taken) {
  const speed_t takenIn = cfgetispeed(&taken);
  // An input speed of 0 means "as the output".
  if (cfgetospeed(&taken) != cfgetospeed(&asked) || (takenIn != 0 && takenIn != cfgetispeed(&asked))) {
    return BitRate(cfgetospeed(&asked)) + " bit/s";
  }
  if ((taken.c_cflag & CSIZE) != (asked.c_cflag & CSIZE)) return "8 data bits";
  if ((taken.c_cflag & ParityBits) != (asked.c_cflag & ParityBits)) return "no parity";
  if ((taken.c_cflag & CSTOPB) != (asked.c_cflag & CSTOPB)) return "1 stop bit";
  if ((taken.c_cflag & CRTSCTS) != (asked.c_cflag & CRTSCTS) ||
      (taken.c_iflag & SoftFlow) != (asked.c_iflag & SoftFlow)) {
    return "no flow control";
  }
  return {};
}

// Goes field by field, as the structure may have padding whose bytes mean nothing.
bool SameLineSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b) &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string ChangedLineSettings(const termios& set, const termios& found) {
  std::string changed;
  if (cfgetospeed(&found) != cfgetospeed(&set) || cfgetispeed(&found) != cfgetispeed(&set)) {
    Add(changed, "the speed (" + BitRate(cfgetospeed(&found)) + " bit/s, not " + BitRate(cfgetospeed(&set)) + ")");
  }
  // A bit is 1 where the two differ: CS8 (0x30) found as CS7 (0x20) leaves 0x10, which lies in
  // CSIZE. The speed bits are dropped, as a new speed would otherwise be told again among the
  // other control modes.
  const tcflag_t cflagChanged = (found.c_cflag ^ set.c_cflag) & ~SpeedBits;
  if ((cflagChanged & CSIZE) != 0) {
    Add(changed, "the data bits (" + DataBits(found.c_cflag) + ", not " + DataBits(set.c_cflag) + ")");
  }
  if ((cflagChanged & ParityBits) != 0) {
    Add(changed, "the parity (" + Parity(found.c_cflag) + ", not " + Parity(set.c_cflag) + ")");
  }
  if ((cflagChanged & CSTOPB) != 0) {
    Add(changed, (found.c_cflag & CSTOPB) != 0 ? "the stop bits (2, not 1)" : "the stop bits (1, not 2)");
  }
  if ((cflagChanged & CRTSCTS) != 0 || ((found.c_iflag ^ set.c_iflag) & SoftFlow) != 0) {
    Add(changed, "the flow control (the line may now wait for the far end)");
  }
  if ((cflagChanged & CLOCAL) != 0) Add(changed, "the modem-status lines (now heeded)");
  if ((cflagChanged & HUPCL) != 0) Add(changed, "the hang-up on close");
  if ((cflagChanged & CREAD) != 0) Add(changed, "the receiver");
  if ((cflagChanged & ~(FrameBits | HUPCL | CREAD)) != 0) Add(changed, "the other control modes");
  if (found.c_oflag != set.c_oflag) Add(changed, OutputChange(set.c_oflag, found.c_oflag));
  if (((found.c_iflag ^ set.c_iflag) & ~SoftFlow) != 0) Add(changed, "the input processing");
  if ((found.c_lflag & ECHO) != (set.c_lflag & ECHO)) Add(changed, "the echo (what arrives is sent back)");
  if (((found.c_lflag ^ set.c_lflag) & ~static_cast<tcflag_t>(ECHO)) != 0) Add(changed, "the local modes");
  if (std::memcmp(found.c_cc, set.c_cc, sizeof set.c_cc) != 0) Add(changed, "the control characters");
  return changed;
}

std::optional<int> ReadLineDiscipline(int fd) noexcept {
  int discipline = 0;
  if (ioctl(fd, TIOCGETD, &discipline) != 0) return std::nullopt;
  return discipline;
}

bool SetLineDiscipline(int fd, int discipline) noexcept {
  (void)ioctl(fd, TIOCSETD, &discipline);
  // Reading it back decides, whatever the call returned; a failed read is an empty optional, which
  // equals no number, and so gives false.
  return ReadLineDiscipline(fd) == discipline;
}

std::string LineDisciplineName(int discipline) {
  for (const auto& [number, name] : Named) {
    if (number == discipline) return name;
  }
  return "number " + std::to_string(discipline);
}

}  // namespace zorvek::linux_platform
