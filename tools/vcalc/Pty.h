#pragma once

#include <termios.h>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/linux/Files.h"

namespace zorvek::vcalc {

// A pseudo-terminal pair. The harness keeps one slave descriptor open for
// the whole life of the pair: the master then never reads EIO when the
// program under test closes its own slave, and the slave's settings (one
// set shared by every slave descriptor) stay readable at any moment.
class Pty {
 public:
  Pty();

  int Master() const { return master_.Get(); }
  int Slave() const { return slave_.Get(); }
  const std::string& SlavePath() const { return slavePath_; }

  termios Settings() const;
  // None while they cannot be read, as under another line discipline
  // (N_NULL) that an opener attached.
  std::optional<termios> SettingsIfReadable() const;
  void Apply(const termios& settings) const;
  // No byte translated either way, as a calculator's line would be.
  void MakeRaw() const;

  // Writes `filler` from the harness's slave until the master side takes
  // no more, so that a further write on the slave finds no room until the
  // master is read. Returns how many bytes it wrote.
  std::size_t FillTowardsMaster(char filler) const;
  // Closes both ends, as a far end that goes away: the program's own slave
  // descriptor then sees a hang-up. Nothing else works afterwards.
  void HangUp();
  bool HungUp() const { return !master_.Valid(); }

 private:
  linux_platform::OwnedDescriptor master_;
  linux_platform::OwnedDescriptor slave_;
  std::string slavePath_;
};

bool SameSettings(const termios& a, const termios& b);

}  // namespace zorvek::vcalc
