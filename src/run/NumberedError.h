#pragma once

#include <exception>

namespace zorvek {

// Every failure of a step is raised as one of these; the trap at the top of
// the run is the only place that catches it.
class NumberedError : public std::exception {
 public:
  explicit NumberedError(int number) noexcept : number_(number) {}
  int Number() const noexcept { return number_; }
  const char* what() const noexcept override { return "numbered error"; }

 private:
  int number_;
};

namespace error {
inline constexpr int IllegalFunctionCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int TypeMismatch = 13;
inline constexpr int DeviceTimeout = 24;
inline constexpr int DeviceIoError = 57;
inline constexpr int PortInUse = 55;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int PermissionDenied = 70;
}  // namespace error

}  // namespace zorvek
