// Why a file could not be opened, in words that fit the cause: only an
// error that means the device is not there asks about the adapter.
#pragma once

#include <string>

namespace zorvek::linux_platform {

// The device is not there: gone, never plugged in, or no hardware behind it.
bool MeansNoDevice(int error);

// What the error is: the system's words, or plainer ones with the remedy
// where the cause is a limit or a shortage rather than the device.
std::string OpenFailureCause(int error);

}  // namespace zorvek::linux_platform
