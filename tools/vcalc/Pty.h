#pragma once

#include <termios.h>

#include <string>

#include "UniqueFd.h"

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
  void Apply(const termios& settings) const;
  // No byte translated either way, as a calculator's line would be.
  void MakeRaw() const;

 private:
  UniqueFd master_;
  UniqueFd slave_;
  std::string slavePath_;
};

bool SameSettings(const termios& a, const termios& b);

}  // namespace zorvek::vcalc
