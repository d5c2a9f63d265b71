/*
 * Checks the text given for the errno of a failed open. Four errors that can mean a missing device
 * get the system's message and a question about the adapter, three shortages get a text of their
 * own, and EINVAL stands for errors told by strerror alone.
 */
#include "platform/linux/port/Refusal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zorvek::linux_platform {
namespace {

TEST(OpenFailureCause, AsksAboutTheAdapterOnlyWhereTheDeviceIsMissing) {
  const std::string question = "(is the adapter plugged in?)";
  for (const int missing : {ENOENT, ENODEV, ENXIO, EIO}) {
    EXPECT_EQ(OpenFailureCause(missing), std::string(std::strerror(missing)) + " " + question) << missing;
  }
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
