/*
 * Looks an error number up in a fixed table, from the first entry to the last, and gives back its
 * message text.
 */
#include "base/ErrorTable.h"

#include "base/NumberedError.h"

namespace zorvek {
namespace {

// The messages are string literals, so a returned view stays valid for the whole run.
struct ErrorEntry {
  int number;
  std::string_view message;
};

// Only the numbers this tool can raise on this platform.
constexpr ErrorEntry Errors[] = {
    {error::IllegalFunctionCall, "Illegal function call"},
    {error::Overflow, "Overflow"},
    {error::OutOfMemory, "Out of memory"},
    {error::TypeMismatch, "Type mismatch"},
    {error::DeviceTimeout, "Device timeout"},
    {error::PortInUse, "Port already in use"},
    {error::DeviceIoError, "Device I/O error"},
    {error::BadPortSettings, "Bad port settings"},
    {error::DeviceUnavailable, "Device unavailable"},
    {error::PermissionDenied, "Permission denied"},
};

}  // namespace

std::string_view ErrorMessage(int number) {
  for (const auto& entry : Errors) {
    if (entry.number == number) return entry.message;
  }
  // No entry has an empty text, so an empty view always means an unlisted number.
  return {};
}

}  // namespace zorvek
