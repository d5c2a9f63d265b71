#pragma once

namespace zorvek::error {

// The numbers the tool raises; their message texts are in the error table.
inline constexpr int IllegalFunctionCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int TypeMismatch = 13;
inline constexpr int DeviceTimeout = 24;
inline constexpr int PortInUse = 55;
inline constexpr int DeviceIoError = 57;
inline constexpr int BadPortSettings = 64;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int PermissionDenied = 70;

}  // namespace zorvek::error
