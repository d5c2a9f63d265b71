// The words of a refusal: why a file could not be had, and what to do,
// such as joining the device's group only where that gives read-write
// access and nothing more than a port.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace zorvek::linux_platform {

// The device's owner and group as named on this machine, and where the
// user stands towards them.
struct DeviceAccess {
  std::string owner;  // a name, or the number when it has none
  std::string group;
  gid_t groupId = 0;
  mode_t mode = 0;
  bool userOwnsIt = false;         // then the owner's bits decide, not the group's
  bool userListedInGroup = false;  // by the user database: /etc/group or the primary group
  bool processHasGroup = false;    // this login runs with it
};

// "permission denied; ..." with the remedy that fits.
std::string NoAccessRemedyFor(const DeviceAccess& access);

// The same for the device `file`, asked of this machine's user database.
std::string NoAccessReason(const struct stat& file);

// The device is not there: gone, never plugged in, or no hardware behind it.
bool MeansNoDevice(int error);

// What a file is, for one that is not of the kind wanted: "a FIFO".
std::string_view FileKindName(mode_t mode);

// Why a file could not be opened: the system's words, or plainer ones with
// the remedy where the cause is a limit or a shortage rather than the
// device; only an error that means the device is not there asks about the
// adapter.
std::string OpenFailureCause(int error);

}  // namespace zorvek::linux_platform
