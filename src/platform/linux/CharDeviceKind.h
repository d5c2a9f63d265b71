// What a character device is, told from its numbers alone, before it is
// opened: opening some devices has effects of its own (a watchdog arms its
// reboot timer), so a device that is no port is never opened at all.
#pragma once

namespace zorvek::linux_platform {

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

}  // namespace zorvek::linux_platform
