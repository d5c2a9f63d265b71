// The line discipline: the kernel's layer between a terminal's driver and
// what is written to it. Another opener may attach another (ldattach, pppd,
// TIOCSETD), and the tool's bytes would then be framed, or dropped.
#pragma once

#include <optional>
#include <string>

namespace zorvek::linux_platform {

// None when the device does not tell.
std::optional<int> ReadLineDiscipline(int fd) noexcept;

// True when the device has `discipline` afterwards.
bool SetLineDiscipline(int fd, int discipline) noexcept;

// "N_TTY", "N_NULL"; "number 42" for one this tool has no name for.
std::string LineDisciplineName(int discipline);

}  // namespace zorvek::linux_platform
