// The port's line in termios terms: raw 8N1 at the speed asked for, and
// what a device that took less than asked left out.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

namespace zorvek::linux_platform {

// The termios constant of a speed in bit/s; none for a speed that a line
// cannot be set to.
std::optional<speed_t> TermiosSpeed(int speed);

// Raw 8N1 at the speed, no flow control, no hang-up on close.
termios RawLineSettings(const termios& original, speed_t termiosSpeed);

// Which of the settings that make the line (speed, character size, parity,
// stop bits, flow control) `taken` lacks of `asked`, in words for the user,
// such as "8 data bits"; empty when the device took them all.
std::string RefusedLineSetting(const termios& asked, const termios& taken);

// Every setting of the line alike: modes, speeds and control characters.
bool SameLineSettings(const termios& a, const termios& b);

// What `found` has changed of the line as it was `set`, in words for the
// user, parts joined by ", "; empty when nothing did.
std::string ChangedLineSettings(const termios& set, const termios& found);

// The line discipline: the kernel's layer between a terminal's driver and
// what is written to it. Another opener may attach another (ldattach, pppd,
// TIOCSETD), and the tool's bytes would then be framed, or dropped.
// None when the device does not tell.
std::optional<int> ReadLineDiscipline(int fd) noexcept;

// True when the device has `discipline` afterwards.
bool SetLineDiscipline(int fd, int discipline) noexcept;

// "N_TTY", "N_NULL"; "number 42" for one this tool has no name for.
std::string LineDisciplineName(int discipline);

}  // namespace zorvek::linux_platform
