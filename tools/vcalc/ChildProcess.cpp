#include "ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace zorvek::vcalc {

namespace {

std::vector<char*> PointersTo(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Moved clear of 0..2 first so that placing one stream cannot clobber another.
int Lifted(int fd) { return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 10); }

void Place(int fd, int target) {
  if (fd < 0) {
    ::close(target);
  } else if (dup2(fd, target) < 0) {
    _exit(126);
  }
}

// A process group of its own that holds the terminal's foreground, so the
// child is in the background; it ends with the hang-up its session leader's
// exit sends to the foreground group.
void GiveForegroundAway(int terminal) {
  const pid_t holder = fork();
  if (holder == 0) {
    setpgid(0, 0);
    for (int fd = 0; fd < 1024; ++fd) ::close(fd);
    for (;;) pause();
  }
  setpgid(holder, holder);
  tcsetpgrp(terminal, holder);
}

// Only async-signal-safe calls from here on.
// Groups first: once the user is dropped they can no longer be changed.
void DropTo(const ChildUser& user) {
  if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
      setresuid(user.uid, user.uid, user.uid) != 0) {
    _exit(125);
  }
}

[[noreturn]] void BecomeChild(char* const* argv, char* const* envp, const ChildStdio& stdio,
                              const ChildSignals* signals, const ChildUser* user, int execReport) {
  if (signals != nullptr) {
    sigprocmask(SIG_BLOCK, &signals->blocked, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) {
      if (sigismember(&signals->ignored, signal) == 1) ::signal(signal, SIG_IGN);
    }
  }
  setsid();
  if (stdio.terminal >= 0) ioctl(stdio.terminal, TIOCSCTTY, 0);
  if (stdio.terminal >= 0 && stdio.background) GiveForegroundAway(stdio.terminal);
  const int input = Lifted(stdio.input);
  const int output = Lifted(stdio.output);
  const int errors = Lifted(stdio.errors);
  Place(input, STDIN_FILENO);
  Place(output, STDOUT_FILENO);
  Place(errors, STDERR_FILENO);
  if (user != nullptr) DropTo(*user);
  execve(argv[0], argv, envp);
  const int error = errno;
  [[maybe_unused]] const ssize_t told = ::write(execReport, &error, sizeof error);
  _exit(127);
}

}  // namespace

ChildUser NobodyUser() {
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr) throw std::runtime_error("no user nobody");
  return {entry->pw_uid, entry->pw_gid};
}

pid_t SpawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const ChildStdio& stdio, const ChildSignals* signals, const ChildUser* user) {
  const std::vector<char*> args = PointersTo(argv);
  const std::vector<char*> env = PointersTo(environment);
  // Closed by a successful exec; otherwise it carries exec's errno back.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    throw std::system_error(error, std::generic_category(), "fork");
  }
  if (pid == 0) BecomeChild(args.data(), env.data(), stdio, signals, user, report[1]);
  ::close(report[1]);
  int execError = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof execError)) {
    waitpid(pid, nullptr, 0);
    throw std::system_error(execError, std::generic_category(), "exec " + argv[0]);
  }
  return pid;
}

}  // namespace zorvek::vcalc
