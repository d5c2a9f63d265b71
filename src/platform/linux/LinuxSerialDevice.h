// Taking a serial port over and giving it back: the device, its line
// settings, its modem lines and its lock.
#pragma once

#include "platform/Platform.h"

namespace zorvek::linux_platform {

// Opens the device of COM1 or COM2: ZORVEK_COM1/ZORVEK_COM2 when set, else
// the first two UARTs. The path is checked before it is opened, and each
// step of taking the port over is undone by its owner, so a failure at any
// step leaves the device as it was found.
SerialOpenResult OpenLinuxSerialDevice(int port, int speed);

}  // namespace zorvek::linux_platform
