#pragma once

#include <exception>
#include <memory>
#include <string>
#include <utility>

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

namespace zorvek {

// Every failure of a step is raised as one of these and ends the run at the
// trap at its top; a step on the way may catch one only to add what it
// knows and raise it again. The number is what the console
// shows; the detail, made where the cause is known, says on standard error
// what failed and what to do.
class NumberedError : public std::exception {
 public:
  explicit NumberedError(int number) noexcept : number_(number) {}
  NumberedError(int number, std::string detail)
      : number_(number), detail_(std::make_shared<const std::string>(std::move(detail))) {}

  int Number() const noexcept { return number_; }
  // Empty when the step that raised knew nothing more than the number.
  std::string_view Detail() const noexcept {
    return detail_ ? std::string_view(*detail_) : std::string_view();
  }
  const char* what() const noexcept override { return "numbered error"; }

 private:
  int number_;
  // Shared, so that copying the exception cannot throw.
  std::shared_ptr<const std::string> detail_;
};

}  // namespace zorvek
