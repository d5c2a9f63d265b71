/*
 * Turns a device that will not open into words for the user: the permission that is missing and
 * how to get it, the kind of file found instead, or the cause behind an errno. NoAccessReason
 * gathers the facts from the file's stat, the user and group databases and the process's own
 * groups, and hands them to NoAccessRemedyFor, which picks its advice from those facts alone.
 * FileKindName and OpenFailureCause stand apart and only map a mode or an error to text.
 */
#include "platform/linux/port/Refusal.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "base/VisibleText.h"

namespace zorvek::linux_platform {

namespace {

// Groups whose members may do far more than open a port: the
// administrators', and those that reach every terminal, disk, memory,
// password or container of the machine.
constexpr std::string_view PrivilegedGroups[] = {
    "root", "wheel", "sudo", "admin", "adm",    "staff",  "sys", "bin",     "daemon", "systemd-journal",
    "tty",  "disk",  "kmem", "mem",   "shadow", "docker", "lxd", "libvirt", "kvm",
};

// Four digits, as chmod takes them.
std::string Octal(mode_t mode) {
  std::string text(4, '0');
  // Filled from the last digit back, three bits each; the file type bits above the fourth digit
  // drop out, so a st_mode of 0100660 gives "0660".
  for (std::size_t digit = 4; digit-- > 0; mode >>= 3U) text[digit] = static_cast<char>('0' + (mode & 7U));
  return text;
}

// One of the two bits is not enough: mode 0620 lets the group write but not read, and counts as no
// access for it.
bool MayReadAndWrite(mode_t mode, mode_t read, mode_t write) { return (mode & read) != 0 && (mode & write) != 0; }

std::string WhoMayOpen(const DeviceAccess& access) {
  const bool owner = MayReadAndWrite(access.mode, S_IRUSR, S_IWUSR);
  const bool group = MayReadAndWrite(access.mode, S_IRGRP, S_IWGRP);
  const std::string groupName = "group " + VisibleText(access.group);
  if (owner && group) return "only its owner and " + groupName + " may read and write it";
  if (owner) return "only its owner may read and write it";
  if (group) return "only " + groupName + " may read and write it";
  return "nobody but root may read and write it";
}

// A buffer for the reentrant user database calls, grown while too small.
template <typename Entry, typename Lookup>
std::optional<Entry> Looked(Lookup lookup, std::vector<char>& buffer) {
  // The strings of the returned entry point into this buffer, so the caller owns it and must keep
  // it, unchanged, until it has read them.
  buffer.resize(4096);
  for (;;) {
    Entry entry{};
    Entry* found = nullptr;
    const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
    // Doubles from 4096 bytes up to 1 MiB; an entry too big even for that ends as none instead of
    // looping on.
    if (error == ERANGE && buffer.size() < (1U << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // An id without an entry is no error to these calls: they return 0 and leave `found` null.
    if (error != 0 || found == nullptr) return std::nullopt;
    return entry;
  }
}

std::string GroupName(gid_t id) {
  std::vector<char> buffer;
  const auto entry = Looked<group>(
      [id](group* e, char* b, std::size_t n, group** f) { return getgrgid_r(id, e, b, n, f); }, buffer);
  return entry ? std::string(entry->gr_name) : std::to_string(id);
}

std::string UserName(uid_t id) {
  std::vector<char> buffer;
  const auto entry = Looked<passwd>(
      [id](passwd* e, char* b, std::size_t n, passwd** f) { return getpwuid_r(id, e, b, n, f); }, buffer);
  return entry ? std::string(entry->pw_name) : std::to_string(id);
}

// Listed as a member, or as the primary group, whether or not this login
// has picked it up yet.
bool UserListedIn(gid_t id) {
  std::vector<char> buffer;
  const auto user = Looked<passwd>(
      [](passwd* e, char* b, std::size_t n, passwd** f) { return getpwuid_r(getuid(), e, b, n, f); }, buffer);
  if (!user) return false;
  if (user->pw_gid == id) return true;
  std::vector<gid_t> groups(64);
  for (;;) {
    int count = static_cast<int>(groups.size());
    // With too little room the call fails and sets `count` to the number needed: for 100 groups
    // the first try with 64 fails and the second has room for 100.
    if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) >= 0) {
      groups.resize(static_cast<std::size_t>(count));
      break;
    }
    // A failure that asks for no more room would repeat forever.
    if (count <= static_cast<int>(groups.size())) return false;
    groups.resize(static_cast<std::size_t>(count));
  }
  return std::find(groups.begin(), groups.end(), id) != groups.end();
}

// A group too powerful to join for the sake of one port; root's by number.
bool IsPrivilegedGroup(std::string_view name, gid_t id) {
  return id == 0 || std::find(std::begin(PrivilegedGroups), std::end(PrivilegedGroups), name) !=
                        std::end(PrivilegedGroups);
}

bool ProcessHas(gid_t id) {
  // Asked apart, as getgroups need not list the effective group.
  if (getegid() == id) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  if (got < 0) return false;
  // Cut to what was filled in: a zero left over at the end would pass for group 0.
  groups.resize(static_cast<std::size_t>(got));
  return std::find(groups.begin(), groups.end(), id) != groups.end();
}

}  // namespace

std::string NoAccessRemedyFor(const DeviceAccess& access) {
  const std::string group = VisibleText(access.group);
  // Joining the group is advised only where it would change the outcome: for the owner the kernel
  // goes by the owner bits and never reaches the group's, and a process that has the group already
  // was refused for another reason.
  const bool joiningHelps = MayReadAndWrite(access.mode, S_IRGRP, S_IWGRP) && !access.userOwnsIt &&
                            !access.processHasGroup && !IsPrivilegedGroup(access.group, access.groupId);
  if (joiningHelps && access.userListedInGroup) {
    return "permission denied; you are in group " + group +
           ", but this login does not have it yet: log in again, or run newgrp " + group;
  }
  if (joiningHelps) {
    return "permission denied; the device belongs to group " + group + ": sudo usermod -aG " + group +
           " $USER, then log in again";
  }
  return "permission denied; owner " + VisibleText(access.owner) + ", group " + group + ", mode " + Octal(access.mode) +
         ": " + WhoMayOpen(access) +
         "; a udev rule can give the port a group of its own to join (GROUP=\"dialout\", MODE=\"0660\" in "
         "/etc/udev/rules.d/)";
}

// Ownership and ProcessHas go by the effective ids, which decide an open, but UserListedIn by the
// real user, who is the one to log in again.
std::string NoAccessReason(const struct stat& file) {
  return NoAccessRemedyFor({.owner = UserName(file.st_uid),
                            .group = GroupName(file.st_gid),
                            .groupId = file.st_gid,
                            .mode = file.st_mode,
                            .userOwnsIt = file.st_uid == geteuid(),
                            .userListedInGroup = UserListedIn(file.st_gid),
                            .processHasGroup = ProcessHas(file.st_gid)});
}

// Needs the whole st_mode: bare permission bits such as 0660 match no kind.
std::string_view FileKindName(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISCHR(mode)) return "a character device";
  return "no file of a known kind";
}

bool MeansNoDevice(int error) { return error == ENOENT || error == ENODEV || error == ENXIO || error == EIO; }

std::string OpenFailureCause(int error) {
  switch (error) {
    case EMFILE:
      return "this process has as many files open as it may (ulimit -n raises the limit)";
    case ENFILE:
      return "the system has as many files open as it may (sysctl fs.file-max)";
    case ENOMEM:
      return "the system is out of memory";
    default:
      break;
  }
  std::string cause = std::strerror(error);
  // Asked only for errors that point to a missing device; LockFileCause keeps these errors away
  // from here, as a lock file has no adapter.
  if (MeansNoDevice(error)) cause += " (is the adapter plugged in?)";
  return cause;
}

}  // namespace zorvek::linux_platform
