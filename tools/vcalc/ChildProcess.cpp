#include "ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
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

// Longer than any run under the harness lasts, shorter than a test may: a
// stand-in that never sees its job end gives up by then, and the test that
// waits on it fails instead of hanging.
constexpr long StandInLifetimeMs = 30'000;

long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Only async-signal-safe calls from here on.
// In the job's process group, child of the stand-in's own group: until the
// job ends, each byte on `control` hands the terminal's foreground to that
// group, as a shell takes the terminal back for `bg`, and is answered. It
// says it is ready on `told` only once it holds nothing of the job's but
// those descriptors and no stop meant for the job can stop it: stopped
// holding the job's exec report, it would hold up the job's start.
[[noreturn]] void ServeJobControl(pid_t job, pid_t shellGroup, int terminal, int control, int told) {
  setpgid(0, job);
  // It asks from the background, and a stop sent to the job's group is not for it.
  for (const int stop : {SIGTTOU, SIGTTIN, SIGTSTP}) ::signal(stop, SIG_IGN);
  const int jobEnd = static_cast<int>(syscall(SYS_pidfd_open, job, 0));
  if (jobEnd < 0) _exit(1);
  for (int fd = 0; fd < 1024; ++fd) {
    if (fd != terminal && fd != control && fd != jobEnd && fd != told) ::close(fd);
  }
  const char done = 1;
  if (::write(told, &done, 1) != 1) _exit(1);
  ::close(told);
  pollfd fds[2] = {{jobEnd, POLLIN, 0}, {control, POLLIN, 0}};
  const long givesUpAt = MonotonicMs() + StandInLifetimeMs;
  for (;;) {
    const long left = givesUpAt - MonotonicMs();
    if (left <= 0) _exit(1);
    const int ready = poll(fds, 2, static_cast<int>(left));
    if (ready == 0) _exit(1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      _exit(1);
    }
    char asked = 0;
    if (fds[0].revents != 0 || ::read(control, &asked, 1) != 1) _exit(0);
    tcsetpgrp(terminal, shellGroup);
    if (::write(control, &asked, 1) != 1) _exit(1);
  }
}

// Stands in for the shell of a job-control session: a process group of
// its own with a child in the job's group, so that the job's group has a
// parent in its session, as a shell's jobs have. The terminal's job control
// then acts on the job: SIGTSTP stops it, and changing the terminal from the
// background raises SIGTTOU (in an orphaned group both would be dropped).
// Returns once the job's group has that member, ready.
void StartShellStandIn(int terminal, int control) {
  const pid_t job = getpid();
  int ready[2];
  if (pipe(ready) != 0) _exit(126);
  const pid_t stand = fork();
  if (stand < 0) _exit(126);
  if (stand == 0) {
    setpgid(0, 0);
    const pid_t member = fork();
    if (member == 0) ServeJobControl(job, getpid(), terminal, control, ready[1]);
    if (member < 0 || setpgid(member, job) != 0) _exit(1);
    for (int fd = 0; fd < 1024; ++fd) ::close(fd);
    while (waitpid(member, nullptr, 0) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  ::close(ready[1]);
  char done = 0;
  while (::read(ready[0], &done, 1) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  if (done != 1) _exit(126);
}

// Groups first: once the user is dropped they can no longer be changed.
void DropTo(const ChildUser& user) {
  if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
      setresuid(user.uid, user.uid, user.uid) != 0) {
    _exit(125);
  }
}

bool MayRun(const std::string& program, const ChildUser& user) {
  const pid_t pid = fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    DropTo(user);
    _exit(access(program.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Binaries that another user may run: as they are where that user can
// reach them, else copies in a directory anyone may search, removed when the
// harness ends.
class ReachableCopies {
 public:
  ~ReachableCopies() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  std::string For(const std::string& program, const ChildUser& user) {
    namespace fs = std::filesystem;
    constexpr fs::perms everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
    const std::lock_guard<std::mutex> hold(mutex_);
    if (const auto made = copies_.find(program); made != copies_.end()) return made->second;
    if (MayRun(program, user)) return copies_[program] = program;
    if (dir_.empty()) {
      char pattern[] = "/tmp/zorvek-reachable-XXXXXX";
      if (mkdtemp(pattern) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
      dir_ = pattern;
      fs::permissions(dir_, everyone);
    }
    // Under its own name, which the process is known by, in a directory of
    // its own, so that two builds' binaries of one name stay apart.
    const fs::path place = dir_ / std::to_string(copies_.size());
    fs::create_directory(place);
    fs::permissions(place, everyone);
    const fs::path copy = place / fs::path(program).filename();
    fs::copy_file(program, copy);
    fs::permissions(copy, everyone);
    return copies_[program] = copy.string();
  }

 private:
  std::mutex mutex_;
  std::filesystem::path dir_;
  std::map<std::string, std::string> copies_;
};

[[noreturn]] void BecomeChild(char* const* argv, char* const* envp, const ChildStdio& stdio,
                              const ChildSignals* signals, const ChildUser* user, int execReport) {
  if (signals != nullptr) {
    sigprocmask(SIG_SETMASK, &signals->blocked, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) {
      if (sigismember(&signals->ignored, signal) == 1) ::signal(signal, SIG_IGN);
    }
    if (signals->fileSizeLimit != RLIM_INFINITY) {
      const rlimit limit{signals->fileSizeLimit, signals->fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (signals->dataLimit != RLIM_INFINITY) {
      const rlimit limit{signals->dataLimit, signals->dataLimit};
      if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(126);
    }
  }
  setsid();
  if (stdio.terminal >= 0) ioctl(stdio.terminal, TIOCSCTTY, 0);
  if (stdio.terminal >= 0 && stdio.jobControl >= 0) StartShellStandIn(stdio.terminal, stdio.jobControl);
  if (stdio.terminal >= 0 && stdio.background) GiveForegroundAway(stdio.terminal);
  const int input = Lifted(stdio.input);
  const int output = Lifted(stdio.output);
  const int errors = Lifted(stdio.errors);
  Place(input, STDIN_FILENO);
  Place(output, STDOUT_FILENO);
  Place(errors, STDERR_FILENO);
  if (user != nullptr) DropTo(*user);
  if (signals != nullptr && signals->openFileLimit != RLIM_INFINITY) {
    const rlimit limit{signals->openFileLimit, signals->openFileLimit};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
  }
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

std::string RunnableBy(const std::string& program, const ChildUser& user) {
  static ReachableCopies reachable;
  return reachable.For(program, user);
}

pid_t SpawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const ChildStdio& stdio, const ChildSignals* signals, const ChildUser* user) {
  std::vector<std::string> command = argv;
  if (user != nullptr) command[0] = RunnableBy(argv[0], *user);
  const std::vector<char*> args = PointersTo(command);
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
    throw std::system_error(execError, std::generic_category(), "exec " + command[0]);
  }
  return pid;
}

}  // namespace zorvek::vcalc
