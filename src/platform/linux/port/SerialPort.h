// Taking a serial port over and giving it back: the device, its line
// settings, its modem lines and its lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "platform/linux/Files.h"
#include "platform/linux/port/DeviceCheck.h"
#include "platform/linux/port/LockFiles.h"
#include "platform/linux/process/RunWait.h"

namespace zorvek::linux_platform {

// The device of COM1 or COM2: ZORVEK_COM1/ZORVEK_COM2 when set, else the
// first two UARTs; a variable set but empty raises 68.
std::string LinuxSerialDevicePath(int port);

// Opens that device, checked before it is opened; each step of taking the
// port over is undone by its owner, so a refusal at any step (raised as
// the platform's interface says) leaves the device as it was found. The
// device waits for room and for its queue to empty in `wait`.
std::unique_ptr<SerialDevice> OpenLinuxSerialDevice(int port, int speed, RunWait& wait);

// A serial port judged and taken, as both the tool and its monitor take
// one: nothing but a serial port that no other program holds is opened.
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
