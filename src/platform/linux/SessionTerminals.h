// Which terminal is whose controlling terminal, as /proc tells it: the
// kernel answers tcgetsid() on a terminal only for the caller's own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string_view>

namespace zorvek::linux_platform {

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
