#include "platform/linux/process/Signals.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace zorvek::linux_platform {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  Files() {
    char made[] = "/tmp/zorvek-emergency-XXXXXX";
    if (mkdtemp(made) == nullptr) throw std::runtime_error("mkdtemp");
    directory_ = made;
  }
  ~Files() override { fs::remove_all(directory_); }
  std::string Made(const std::string& name) const {
    const std::string path = directory_ + "/" + name;
    std::ofstream(path) << "x";
    return path;
  }

 private:
  std::string directory_;
};

// Only a file that is this process's goes: one still being made (released)
// or already given back in ordinary code (withdrawn) stays.
TEST_F(Files, AFatalGiveBackRemovesOnlyTheFilesHeldNow) {
  const std::string held = Made("held");
  const std::string beingMade = Made("being-made");
  const std::string withdrawn = Made("withdrawn");
  EmergencyGiveBack heldEntry(held);
  heldEntry.Hold();
  const EmergencyGiveBack beingMadeEntry(beingMade);
  EmergencyGiveBack withdrawnEntry(withdrawn);
  withdrawnEntry.Hold();
  withdrawnEntry.Withdraw();
  ASSERT_TRUE(heldEntry.OnTable() && beingMadeEntry.OnTable());

  GiveBackEverythingHeld();
  EXPECT_FALSE(fs::exists(held));
  EXPECT_TRUE(fs::exists(beingMade));
  EXPECT_TRUE(fs::exists(withdrawn));
}

// A lock file of ours that was removed meanwhile, and made again by
// another, is the other's: it stays.
TEST_F(Files, AFileKnownByItsIdentityGoesOnlyWhileItIsStillThatFile) {
  const std::string ours = Made("ours");
  const std::string replaced = Made("replaced");
  struct stat made {};
  EmergencyGiveBack oursEntry(ours);
  ASSERT_EQ(stat(ours.c_str(), &made), 0);
  oursEntry.Identify(made);
  oursEntry.Hold();
  EmergencyGiveBack replacedEntry(replaced);
  ASSERT_EQ(stat(replaced.c_str(), &made), 0);
  replacedEntry.Identify(made);
  replacedEntry.Hold();
  const std::string another = Made("another");
  ASSERT_EQ(rename(another.c_str(), replaced.c_str()), 0);

  GiveBackEverythingHeld();
  EXPECT_FALSE(fs::exists(ours));
  EXPECT_TRUE(fs::exists(replaced));
}

// A full table says so, so that nothing is taken that a fatal signal could
// not give back; a place given up is taken again.
TEST_F(Files, AFullTableTakesNothingMoreUntilAPlaceIsFree) {
  std::vector<EmergencyGiveBack> entries;
  for (int i = 0; i < 64; ++i) {
    EmergencyGiveBack entry("/nonexistent/zorvek-" + std::to_string(i));
    if (!entry.OnTable()) break;
    entries.push_back(std::move(entry));
  }
  ASSERT_LT(entries.size(), 64u) << "the table has no end";
  ASSERT_GE(entries.size(), 5u) << "no room for the keyboard, a port and its lock files";
  EXPECT_FALSE(EmergencyGiveBack("/nonexistent/zorvek-more").OnTable());
  entries.back().Withdraw();
  EXPECT_TRUE(EmergencyGiveBack("/nonexistent/zorvek-again").OnTable());
  EXPECT_FALSE(EmergencyGiveBack(std::string(5000, 'a')).OnTable()) << "a path longer than the table holds";
}

}  // namespace
}  // namespace zorvek::linux_platform
