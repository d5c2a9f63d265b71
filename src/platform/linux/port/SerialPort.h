// The port room: a serial port taken over and given back, for the tool
// (a SerialDevice) and for its monitor (ClaimedSerialPort).
// - Offers: the device a port stands for; a port judged before it is
//   opened (DeviceCheck), refused in words that say what to do (Refusal),
//   locked against every other program (LockFiles), set to raw 8N1 and
//   kept so (LineSettings).
// - Keeps, while a port is held: its lock files, its flock and exclusive
//   mode, the settings and line discipline found and those set, and DTR
//   and RTS raised; each goes back, in reverse order, at every ending and
//   on a refusal at any step, leaving the device as it was found.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "platform/linux/Files.h"
#include "platform/linux/port/LockFiles.h"
#include "platform/linux/process/RunWait.h"

namespace zorvek::linux_platform {

// Takes the device at `path` over at `speed` bit/s, refusing as the
// platform's interface says; the device waits for room and for its queue
// to empty in `wait`.
std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& path, int speed, RunWait& wait);

// A serial port judged and taken, as both the tool and its monitor take
// one: nothing but a serial port that no other program holds is opened.
// The path judged, its lock files checked and held, the judged file opened
// read-write, its flock taken, no session found on it, then exclusive mode
// set, so that a program that heeds no lock, run by a user who is not
// root, cannot open it: each step refuses by raising its numbered error,
// the detail saying why and what to do in words that follow the path (a
// wrong device with `choice`, how to name another port). Once taken, the
// port holds only its lock files and the open device.
class ClaimedSerialPort {
 public:
  ClaimedSerialPort(const std::string& path, std::string_view choice);
  ~ClaimedSerialPort() { Release(); }
  ClaimedSerialPort(const ClaimedSerialPort&) = delete;
  ClaimedSerialPort& operator=(const ClaimedSerialPort&) = delete;

  int Get() const { return fd_.Get(); }
  // Clears exclusive mode, unlocks and closes the device, then removes the
  // lock files; later calls do nothing.
  void Release() noexcept;

 private:
  HeldLockFiles lockFiles_;
  OwnedDescriptor fd_;
  // So that a fatal signal ends exclusive mode too.
  std::optional<EmergencyGiveBack> exclusive_;
};

}  // namespace zorvek::linux_platform
