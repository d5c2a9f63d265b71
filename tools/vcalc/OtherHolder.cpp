/*
 * Forks a child that runs a function in a new session and waits, with one pipe carrying back its y
 * or n and another whose closing ends it.
 */
#include "OtherHolder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zorvek::vcalc {

OtherHolder::OtherHolder(const std::function<bool()>& prepare) {
  int ready[2];
  int release[2];
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  pid_ = fork();
  // The child drops its copy of the write end first, or its read of that pipe would never reach
  // end-of-file.
  if (pid_ == 0) {
    ::close(release[1]);
    const char done = setsid() > 0 && prepare() ? 'y' : 'n';
    (void)!::write(ready[1], &done, 1);
    // Until the test's end closes, as it does however the test ends.
    char byte = 0;
    (void)!::read(release[0], &byte, 1);
    _exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  char done = 0;
  prepared_ = pid_ > 0 && ::read(ready[0], &done, 1) == 1 && done == 'y';
  ::close(ready[0]);
}

OtherHolder::~OtherHolder() {
  ::close(release_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

}  // namespace zorvek::vcalc
