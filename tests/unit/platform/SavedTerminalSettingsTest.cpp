#include "platform/linux/terminal/TerminalSettings.h"

#include <gtest/gtest.h>

#include "Pty.h"

namespace zorvek::linux_platform {
namespace {

termios Raw(termios settings) {
  cfmakeraw(&settings);
  return settings;
}

// While the terminal is released to the shell, whatever the shell makes of
// it stays: neither the end of the run nor a fatal signal puts the saved
// settings over it. Taken back, it is ours to restore again.
TEST(ReleasedTerminal, IsLeftToTheShellUntilTakenBack) {
  const vcalc::Pty terminal;
  const termios found = terminal.Settings();
  const termios ours = Raw(found);
  termios shells = found;
  shells.c_lflag &= ~static_cast<tcflag_t>(ECHOE);
  {
    SavedTerminalSettings saved(terminal.Slave());
    ASSERT_TRUE(saved.Saved());
    saved.TakeAgainInForeground(Raw);
    ASSERT_TRUE(vcalc::SameSettings(terminal.Settings(), ours));

    saved.Release();
    EXPECT_TRUE(saved.Released());
    EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), found));
    terminal.Apply(shells);
    GiveBackEverythingHeld();
    EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), shells)) << "a fatal signal took the shell's terminal";

    saved.TakeAgainInForeground(Raw);
    EXPECT_FALSE(saved.Released());
    EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), Raw(shells)));
    saved.Release();
    terminal.Apply(shells);
  }
  EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), shells)) << "the end of the run took the shell's terminal";

  SavedTerminalSettings again(terminal.Slave());
  again.TakeAgainInForeground(Raw);
  GiveBackEverythingHeld();
  EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), shells)) << "a terminal held was not restored";
}

// Taken again after a release, the terminal carries what the user made of
// it, and that is what goes back at the end; taken again while ours are on,
// nothing changes, so our settings are never taken for the user's.
TEST(ReleasedTerminal, TakenAgainKeepsTheUsersSettingsOnlyFromARelease) {
  const vcalc::Pty terminal;
  const termios found = terminal.Settings();
  termios users = found;
  users.c_cc[VERASE] = 0x08;
  {
    SavedTerminalSettings saved(terminal.Slave());
    saved.TakeAgainInForeground(Raw);
    saved.TakeAgainInForeground(Raw);
    EXPECT_TRUE(vcalc::SameSettings(saved.Settings(), found)) << "ours were taken for the user's";

    saved.Release();
    terminal.Apply(users);
    saved.TakeAgainInForeground(Raw);
    GiveBackEverythingHeld();
    EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), users)) << "a fatal signal gave back the settings found";
    saved.TakeAgainInForeground(Raw);
  }
  EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), users)) << "the end gave back the settings found";
}

}  // namespace
}  // namespace zorvek::linux_platform
