// Whether a path may be opened as a port, decided without opening it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/Files.h"

namespace zorvek::linux_platform {

struct DeviceCheck {
  // The file the path led to when it was judged, held (O_PATH) without
  // being opened, so that the open reaches this file and no other.
  OwnedDescriptor handle;
  // What that file is.
  struct stat file {};
};

// The path is resolved once; a link swapped afterwards changes nothing.
// A path that is no port to take raises 55, 68 or 70, the detail saying
// what is wrong and what to do. `choice` tells how to name another port, for the remedy ("set
// ZORVEK_COM1 to the calculator's port").
DeviceCheck CheckBeforeOpen(const std::string& path, std::string_view choice);

// The tool's own terminal: that of standard input, output or error, or the
// controlling terminal.
bool IsOwnTerminal(dev_t device);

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

// The majors of pseudo-terminal slaves, /dev/pts/N: their numbers are those
// of one devpts instance, and another instance (a container's) has its own.
bool IsPtySlaveMajor(unsigned major);

// True when sysfs files the character device under the tty class.
bool ListedAsTerminal(unsigned major, unsigned minor);

// Which terminal is whose controlling terminal, as /proc tells it: the
// kernel answers tcgetsid() on a terminal only for the caller's own.
struct ProcessTerminal {
  pid_t session = 0;
  dev_t terminal = 0;  // 0 when the process has none
};

// The session and controlling terminal in the text of /proc/PID/stat.
std::optional<ProcessTerminal> ParseProcessTerminal(std::string_view stat);

// The controlling terminal of this process, when it has one.
std::optional<dev_t> OwnControllingTerminal();

// A session that has `terminal` (as fstat gives it) as its controlling
// terminal, by its id (its leader's pid); none when no process that /proc
// shows has it. A process seen holding a pty of that number only in
// another devpts instance is on that other pty.
std::optional<pid_t> SessionOnTerminal(const struct stat& terminal);

}  // namespace zorvek::linux_platform
