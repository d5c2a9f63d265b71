#pragma once

namespace zorvek::linux_platform {

// The pipe or terminal of `fd` opened anew, non-blocking, with `accessMode`
// (O_RDONLY or O_WRONLY), so that its O_NONBLOCK is ours alone and not that
// of the open file the shell and other processes share. Through /proc, or
// a terminal by its name where /proc is missing; -1 where neither leads to
// the same file, and for a pseudo-terminal's master, which opened anew
// would be another terminal.
int OpenPrivately(int fd, int accessMode);

}  // namespace zorvek::linux_platform
