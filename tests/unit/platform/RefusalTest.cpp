/*
 * Tests the texts that explain why a port could not be opened. For a permission refusal, each row
 * pairs the device's ownership and mode and the user's standing with the complete advice expected.
 * That advice is to join the group, to log in again, or, where neither would help, who may use the
 * device and how a udev rule could change it. Other errors are told from the errno alone.
 */
#include "platform/linux/port/Refusal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zorvek::linux_platform {
namespace {

struct Remedy {
  const char* name;
  DeviceAccess access;
  std::string told;
};

// Who may open the device, then the udev rule that every such text ends in.
std::string WhoMay(const std::string& who) {
  return who +
         "; a udev rule can give the port a group of its own to join (GROUP=\"dialout\", MODE=\"0660\" in "
         "/etc/udev/rules.d/)";
}

TEST(NoAccessRemedy, SuggestsAGroupOnlyWhereJoiningItGivesThePortAndNoMore) {
  // Each access lists owner, group, group number and mode, then three flags: the user owns the
  // device, the user database puts them in the group, and this process has the group. In the mode,
  // 020000 marks a character device and the last digits are the permissions shown, so 020660 is
  // told as 0660. Joining is advised only if the group may both read and write: 0640 and 0620 each
  // lack one. The wheel row shows that a group need not be number 0 to be ruled out. With 0060 the
  // owner is refused although the group is not, as the owner's bits alone count for the owner.
  const Remedy cases[] = {
      {"usual port, user not in its group",
       {"root", "dialout", 20, 020660, false, false, false},
       "permission denied; the device belongs to group dialout: sudo usermod -aG dialout $USER, then log in again"},
      {"in the group by the user database, not in this login",
       {"root", "dialout", 20, 020660, false, true, false},
       "permission denied; you are in group dialout, but this login does not have it yet: log in again, or run "
       "newgrp dialout"},
      {"a group that may not write it",
       {"root", "dialout", 20, 020640, false, false, false},
       WhoMay("permission denied; owner root, group dialout, mode 0640: only its owner may read and write it")},
      {"root's own",
       {"root", "root", 0, 020600, false, false, false},
       WhoMay("permission denied; owner root, group root, mode 0600: only its owner may read and write it")},
      {"root's group, though it may write",
       {"root", "root", 0, 020660, false, false, false},
       WhoMay("permission denied; owner root, group root, mode 0660: only its owner and group root may read and "
              "write it")},
      {"a privileged group under another number",
       {"root", "wheel", 10, 020660, false, false, false},
       WhoMay("permission denied; owner root, group wheel, mode 0660: only its owner and group wheel may read and "
              "write it")},
      {"a terminal, which its group may only write",
       {"alice", "tty", 5, 020620, false, true, true},
       WhoMay("permission denied; owner alice, group tty, mode 0620: only its owner may read and write it")},
      {"the process has the group and is still refused",
       {"root", "dialout", 20, 020660, false, true, true},
       WhoMay("permission denied; owner root, group dialout, mode 0660: only its owner and group dialout may read and "
              "write it")},
      {"owned by the user, whose own bits refuse",
       {"nobody", "dialout", 20, 020060, true, false, false},
       WhoMay("permission denied; owner nobody, group dialout, mode 0060: only group dialout may read and write it")},
      {"nobody at all",
       {"root", "root", 0, 020000, false, false, false},
       WhoMay("permission denied; owner root, group root, mode 0000: nobody but root may read and write it")},
      {"names from the administrator's files, controls and all",
       {"ro\x1b]0;x\aot", "dial\nout", 20, 020640, false, false, false},
       WhoMay("permission denied; owner ro\\x1b]0;x\\x07ot, group dial\\nout, mode 0640: only its owner may read and "
              "write it")},
  };
  for (const Remedy& c : cases) {
    // The whole text is compared, so any change of wording has to be made here too. In the last
    // row the escape, bell and line feed in the names must come out as visible escapes, or they
    // would act on the user's terminal.
    EXPECT_EQ(NoAccessRemedyFor(c.access), c.told) << c.name;
  }
}

TEST(OpenFailureCause, AsksAboutTheAdapterOnlyWhereTheDeviceIsMissing) {
  const std::string question = "(is the adapter plugged in?)";
  // ENXIO can come from a device node that exists with no device behind it, so the question is
  // asked even where the path is there.
  for (const int missing : {ENOENT, ENODEV, ENXIO, EIO}) {
    EXPECT_EQ(OpenFailureCause(missing), std::string(std::strerror(missing)) + " " + question) << missing;
  }
  // EMFILE is this process's limit and ENFILE the whole system's, so each text names a different
  // setting to raise.
  const struct {
    int error;
    const char* told;
  } others[] = {
      {EMFILE, "this process has as many files open as it may (ulimit -n raises the limit)"},
      {ENFILE, "the system has as many files open as it may (sysctl fs.file-max)"},
      {ENOMEM, "the system is out of memory"},
      {EINVAL, std::strerror(EINVAL)},
  };
  for (const auto& other : others) EXPECT_EQ(OpenFailureCause(other.error), other.told) << other.error;
}

}  // namespace
}  // namespace zorvek::linux_platform
