// The one module that knows termios, modem lines and port locking.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace zorvek::linux_platform {

// COM1/COM2 device path: ZORVEK_COM1/ZORVEK_COM2, else the first two UARTs.
std::string SerialDevicePath(int port);

SerialOpenResult OpenLinuxSerialDevice(const std::string& path, int bitsPerSecond);

}  // namespace zorvek::linux_platform
