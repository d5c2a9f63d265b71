#include "platform/linux/SessionTerminals.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/linux/CharDeviceKind.h"
#include "platform/linux/ProcText.h"

namespace zorvek::linux_platform {
namespace {

// The kernel's encoding of a device number in /proc/PID/stat.
dev_t DecodeTerminal(unsigned long number) {
  const auto major = static_cast<unsigned>((number >> 8) & 0xfff);
  const auto minor = static_cast<unsigned>((number & 0xff) | ((number >> 12) & 0xfff00));
  return makedev(major, minor);
}

std::optional<ProcessTerminal> ReadProcessTerminal(int directory, const char* statPath) {
  const int fd = ::openat(directory, statPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The command name is at most 64 bytes; the fields wanted follow it.
  std::array<char, 512> buffer{};
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  if (got <= 0) return std::nullopt;
  return ParseProcessTerminal({buffer.data(), static_cast<std::size_t>(got)});
}

// The initial pid namespace's inode number, fixed by the kernel.
constexpr ino_t InitialPidNamespace = 0xEFFFFFFCU;

// A session begun outside this pid namespace shows as session 0. In the
// initial namespace none can be, and session 0 is that of the kernel's own
// threads, which never have a terminal.
bool SessionsMayBeginOutside() {
  struct stat namespaceFile {};
  return stat("/proc/self/ns/pid", &namespaceFile) != 0 || namespaceFile.st_ino != InitialPidNamespace;
}

// Only a session's leader takes a controlling terminal, and when it gives
// it up or ends, every process of its session loses it: a terminal that
// any process has is its session leader's too. getsid() tells a leader
// without opening its stat; a session with no leader to be seen here is
// read on each of its processes.
bool MayShowASessionsTerminal(pid_t pid, bool sessionsMayBeginOutside) {
  const pid_t session = getsid(pid);
  return session == pid || (session == 0 && sessionsMayBeginOutside);
}

// True when the process's standard streams hold a pty of the terminal's
// number, and hold it only on another devpts instance: a getty or a shell
// has its terminal there. A process whose streams cannot be read, or hold
// none, is taken to be on this one.
bool HeldOnlyElsewhere(const char* process, const struct stat& terminal) {
  bool elsewhere = false;
  for (int fd = 0; fd <= 2; ++fd) {
    // Room for any directory entry's name, though only a pid's gets here.
    std::array<char, sizeof "/proc//fd/" + NAME_MAX + 12> path{};
    (void)std::snprintf(path.data(), path.size(), "/proc/%s/fd/%d", process, fd);
    struct stat held {};
    if (stat(path.data(), &held) != 0 || !S_ISCHR(held.st_mode) || held.st_rdev != terminal.st_rdev) continue;
    if (held.st_dev == terminal.st_dev && held.st_ino == terminal.st_ino) return false;
    elsewhere = true;
  }
  return elsewhere;
}

}  // namespace

std::optional<ProcessTerminal> ParseProcessTerminal(std::string_view stat) {
  // "pid (command) state ppid pgrp session tty_nr ...".
  const std::optional<std::string_view> fields = StatFieldsAfterName(stat);
  if (!fields) return std::nullopt;
  std::string_view rest = *fields;
  NextField(rest);  // state
  NextField(rest);  // parent
  NextField(rest);  // process group
  ProcessTerminal found;
  long terminal = 0;
  if (!ReadNumber(NextField(rest), found.session) || !ReadNumber(NextField(rest), terminal)) return std::nullopt;
  found.terminal = terminal == 0 ? 0 : DecodeTerminal(static_cast<unsigned long>(terminal) & 0xffffffffUL);
  return found;
}

std::optional<dev_t> OwnControllingTerminal() {
  const std::optional<ProcessTerminal> own = ReadProcessTerminal(AT_FDCWD, "/proc/self/stat");
  if (!own || own->terminal == 0) return std::nullopt;
  return own->terminal;
}

std::optional<pid_t> SessionOnTerminal(const struct stat& terminal) {
  const std::unique_ptr<DIR, int (*)(DIR*)> processes(opendir("/proc"), closedir);
  if (!processes) return std::nullopt;
  const int directory = dirfd(processes.get());
  const bool sessionsMayBeginOutside = SessionsMayBeginOutside();
  const bool pty = IsPtySlaveMajor(major(terminal.st_rdev));
  while (const dirent* entry = readdir(processes.get())) {
    pid_t pid = 0;
    if (!ReadNumber(entry->d_name, pid) || pid <= 0 || !MayShowASessionsTerminal(pid, sessionsMayBeginOutside)) continue;
    const std::string statPath = std::string(entry->d_name) + "/stat";
    const std::optional<ProcessTerminal> process = ReadProcessTerminal(directory, statPath.c_str());
    if (!process || process->terminal == 0 || process->terminal != terminal.st_rdev) continue;
    if (pty && HeldOnlyElsewhere(entry->d_name, terminal)) continue;
    return process->session;
  }
  return std::nullopt;
}

}  // namespace zorvek::linux_platform
