#include "platform/linux/terminal/TerminalSettings.h"

#include <gtest/gtest.h>

#include "Pty.h"

namespace zorvek::linux_platform {
namespace {

termios Raw(termios settings) {
  cfmakeraw(&settings);
  return settings;
}

// While the terminal is lent to the shell, whatever the shell makes of it
// stays: neither the end of the run nor a fatal signal puts the saved
// settings over it. Taken back, it is ours to restore again.
TEST(LentTerminal, IsLeftToTheShellUntilTakenBack) {
  const vcalc::Pty terminal;
  const termios found = terminal.Settings();
  const termios ours = Raw(found);
  termios shells = found;
  shells.c_lflag &= ~static_cast<tcflag_t>(ECHOE);
  {
    SavedTerminalSettings saved(terminal.Slave());
    ASSERT_TRUE(saved.Saved());
    saved.Reclaim(ours);
    ASSERT_TRUE(vcalc::SameSettings(terminal.Settings(), ours));

    saved.Lend();
    EXPECT_TRUE(saved.Lent());
    EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), found));
    terminal.Apply(shells);
    GiveBackEverythingHeld();
    EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), shells)) << "a fatal signal took the shell's terminal";

    saved.Reclaim(ours);
    EXPECT_FALSE(saved.Lent());
    EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), ours));
    saved.Lend();
    terminal.Apply(shells);
  }
  EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), shells)) << "the end of the run took the shell's terminal";

  SavedTerminalSettings again(terminal.Slave());
  again.Reclaim(ours);
  GiveBackEverythingHeld();
  EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), shells)) << "a terminal held was not restored";
}

// Read again while lent, the terminal carries what the user made of it, and
// that is what goes back at the end; read while ours are on, nothing
// changes, so our settings are never taken for the user's.
TEST(LentTerminal, ReadAgainTakesTheUsersSettingsOnlyWhileLent) {
  const vcalc::Pty terminal;
  const termios found = terminal.Settings();
  const termios ours = Raw(found);
  termios users = found;
  users.c_cc[VERASE] = 0x08;
  {
    SavedTerminalSettings saved(terminal.Slave());
    saved.Reclaim(ours);
    saved.ReadAgainWhileLent();
    EXPECT_TRUE(vcalc::SameSettings(saved.Settings(), found)) << "ours were taken for the user's";

    saved.Lend();
    terminal.Apply(users);
    saved.ReadAgainWhileLent();
    saved.Reclaim(ours);
    GiveBackEverythingHeld();
    EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), users)) << "a fatal signal gave back the settings found";
    saved.Reclaim(ours);
  }
  EXPECT_TRUE(vcalc::SameSettings(terminal.Settings(), users)) << "the end gave back the settings found";
}

}  // namespace
}  // namespace zorvek::linux_platform
