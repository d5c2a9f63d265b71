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

}  // namespace zorvek::linux_platform
