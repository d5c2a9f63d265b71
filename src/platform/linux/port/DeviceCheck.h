// What a device is: judged before it is opened, by its path's file and its
// numbers alone, and once open, whether a session has it as its terminal.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/NumberedError.h"
#include "platform/linux/Files.h"

namespace zorvek::linux_platform {

// A device that is no port to take (55 or 68): the detail says what it is,
// and the taker, who knows how another port is named, adds how.
class WrongDevice : public NumberedError {
 public:
  using NumberedError::NumberedError;
};

struct DeviceCheck {
  // The file the path led to when it was judged, held (O_PATH) without
  // being opened, so that the open reaches this file and no other.
  OwnedDescriptor handle;
  // What that file is.
  struct stat file {};
};

// The path is resolved once; a link swapped afterwards changes nothing.
// A path that is no port to take raises 55, 68 or 70, the detail saying
// what is wrong and what to do; a wrong device as WrongDevice.
DeviceCheck CheckBeforeOpen(const std::string& path);

// What a character device is, told from its numbers alone, before it is
// opened: opening some devices has effects of its own (a watchdog arms its
// reboot timer), so a device that is no port is never opened at all.
enum class CharDeviceKind {
  Port,                 // a terminal line: a UART, a USB adapter, a pty slave
  TerminalMaster,       // /dev/ptmx or a pty master: its far end is nobody
  ControllingTerminal,  // /dev/tty, whichever terminal the caller has
  SystemConsole,        // /dev/console
  VirtualConsole,       // the machine's own screens, tty0 to tty63
  OtherDevice,          // /dev/null, /dev/zero, a watchdog, ...
};

// `listedAsTerminal`: sysfs files the device under the tty class. Pseudo-
// terminal slaves are not listed there and are known by their majors.
CharDeviceKind KindOfCharDevice(unsigned major, unsigned minor, bool listedAsTerminal);

// True when sysfs files the character device under the tty class.
bool ListedAsTerminal(unsigned major, unsigned minor);

// The controlling terminal in the text of /proc/PID/stat; 0 when the
// process has none.
std::optional<dev_t> ControllingTerminalIn(std::string_view stat);

// True when the terminal open on `fd` (read-write) is a session's
// controlling terminal, whichever pid namespace or devpts instance it is
// seen from: the kernel answers a child that asks to make it its own. None
// when no child could be made.
std::optional<bool> IsASessionsTerminal(int fd);

// Raises WrongDevice (55) when the open terminal is a session's: a getty
// or a login's shell reads it, and its screen would show the lines, so not
// even its settings may change. `file` is what it is.
void RefuseASessionsTerminal(int fd, const struct stat& file);

}  // namespace zorvek::linux_platform
