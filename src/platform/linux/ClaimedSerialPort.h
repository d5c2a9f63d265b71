// A serial port judged and taken, as both the tool and its monitor take
// one: nothing but a serial port that no other program holds is opened.
#pragma once

#include <string>
#include <string_view>

#include "platform/linux/OwnedDescriptor.h"
#include "platform/linux/PortLockFiles.h"
#include "platform/linux/SerialDeviceCheck.h"

namespace zorvek::linux_platform {

// The path judged (SerialDeviceCheck), its lock files checked and held,
// the judged file opened read-write, then its flock taken: each step
// refuses by raising its numbered error, the detail saying why and what to
// do in words that follow the path, and what was taken goes back in
// reverse order, on a refusal as on Release. Once taken, the port holds
// only its lock files and the open device.
class ClaimedSerialPort {
 public:
  // `choice` tells how to name another port, as CheckBeforeOpen has it.
  ClaimedSerialPort(const std::string& path, std::string_view choice);
  ~ClaimedSerialPort() { Release(); }
  ClaimedSerialPort(const ClaimedSerialPort&) = delete;
  ClaimedSerialPort& operator=(const ClaimedSerialPort&) = delete;

  int Get() const { return fd_.Get(); }
  // Unlocks and closes the device, then removes the lock files; later
  // calls do nothing.
  void Release() noexcept;

 private:
  HeldLockFiles lockFiles_;
  OwnedDescriptor fd_;
};

}  // namespace zorvek::linux_platform
