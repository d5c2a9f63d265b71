/*
 * Checks that the environment built for a child replaces inherited port settings with the given
 * paths and passes an unrelated variable through.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ChildEnvironment.h"

namespace zorvek::vcalc {
namespace {

// Keeps the environment's order and any duplicates, so the comparisons below catch both.
std::vector<std::string> PortSettings(const std::vector<std::string>& environment) {
  std::vector<std::string> ports;
  for (const std::string& entry : environment) {
    if (entry.starts_with("ZORVEK_COM")) ports.push_back(entry);
  }
  return ports;
}

TEST(ChildEnvironment, NamesOnlyTheGivenPortsAndKeepsTheRest) {
  // Both ports are inherited, so giving one path must also remove COM2, not merely overwrite COM1.
  ASSERT_EQ(setenv("ZORVEK_COM1", "/nonexistent/inherited-com1", 1), 0);
  ASSERT_EQ(setenv("ZORVEK_COM2", "/nonexistent/inherited-com2", 1), 0);
  ASSERT_EQ(setenv("ZORVEK_HARNESS_KEPT", "yes", 1), 0);
  const std::vector<std::string> one = ChildEnvironment({"/dev/pts/7"});
  EXPECT_EQ(PortSettings(one), std::vector<std::string>{"ZORVEK_COM1=/dev/pts/7"});
  EXPECT_NE(std::find(one.begin(), one.end(), "ZORVEK_HARNESS_KEPT=yes"), one.end());
  EXPECT_EQ(PortSettings(ChildEnvironment({"/dev/pts/7", "/dev/pts/8"})),
            (std::vector<std::string>{"ZORVEK_COM1=/dev/pts/7", "ZORVEK_COM2=/dev/pts/8"}));
  // setenv changed this whole process, and later tests would inherit the values.
  unsetenv("ZORVEK_COM1");
  unsetenv("ZORVEK_COM2");
  unsetenv("ZORVEK_HARNESS_KEPT");
}

}  // namespace
}  // namespace zorvek::vcalc
