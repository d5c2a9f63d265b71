// Taking a serial port over and giving it back: the device, its line
// settings, its modem lines and its lock.
#pragma once

#include <memory>
#include <string>

#include "platform/Platform.h"

namespace zorvek::linux_platform {

// The device of COM1 or COM2: ZORVEK_COM1/ZORVEK_COM2 when set, else the
// first two UARTs; a variable set but empty raises 68.
std::string LinuxSerialDevicePath(int port);

// Opens that device, checked before it is opened; each step of taking the
// port over is undone by its owner, so a refusal at any step (raised as
// the platform's interface says) leaves the device as it was found.
std::unique_ptr<SerialDevice> OpenLinuxSerialDevice(int port, int speed);

}  // namespace zorvek::linux_platform
