#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace zorvek::vcalc {

// Descriptors the child gets as its standard streams; -1 leaves one closed.
struct ChildStdio {
  int input = -1;
  int output = -1;
  int errors = -1;
  // Becomes the child's controlling terminal in a session of its own.
  int terminal = -1;
  // Hands the terminal's foreground to another process group first.
  bool background = false;
  // One end of a socket to a stand-in for a job-control shell; see
  // StartShellStandIn in ChildProcess.cpp.
  int jobControl = -1;
};

// Signal state the child starts with beside the harness's own.
struct ChildSignals {
  sigset_t blocked;  // the whole mask: what the harness holds off is not inherited
  sigset_t ignored;  // set to SIG_IGN, which exec keeps
  // The largest file the child may write (RLIMIT_FSIZE); past it a write
  // raises SIGXFSZ.
  rlim_t fileSizeLimit = RLIM_INFINITY;
  // The most heap and data the child may have (RLIMIT_DATA).
  rlim_t dataLimit = RLIM_INFINITY;
  // How many descriptors the program may hold (RLIMIT_NOFILE), set last,
  // so that it counts only what the program itself opens.
  rlim_t openFileLimit = RLIM_INFINITY;
};

// The user the child becomes before exec, with no supplementary groups.
struct ChildUser {
  uid_t uid;
  gid_t gid;
};

// The user nobody; throws when the system has none.
ChildUser NobodyUser();

// `program`, or a copy of it that `user` may run when the user may not reach
// it where it is (a build tree under a private home directory).
std::string RunnableBy(const std::string& program, const ChildUser& user);

// Starts argv[0] with exactly `environment`; throws when it cannot be run.
// A `user` runs what RunnableBy gives for argv[0].
pid_t SpawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const ChildStdio& stdio, const ChildSignals* signals = nullptr,
                 const ChildUser* user = nullptr);

}  // namespace zorvek::vcalc
