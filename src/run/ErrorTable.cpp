/*
 * Finds an error number's message by linear search of a fixed table.
 */
#include "run/ErrorTable.h"

namespace zorvek {
namespace {

struct ErrorEntry {
  int number;
  // Views a string literal, so the result of ErrorMessage stays valid for the whole run.
  std::string_view message;
};

constexpr ErrorEntry Errors[] = {
    {5, "Illegal function call"}, {6, "Overflow"},
    {7, "Out of memory"},         {13, "Type mismatch"},
    {14, "Out of string space"},  {24, "Device timeout"},
    {25, "Device fault"},         {27, "Out of paper"},
    {55, "Port already in use"},    {57, "Device I/O error"},
    {64, "Bad port settings"},        {68, "Device unavailable"},
    {70, "Permission denied"},    {71, "Disk not ready"},
    {72, "Disk-media error"},
};

}  // namespace

std::string_view ErrorMessage(int number) {
  for (const auto& entry : Errors) {
    if (entry.number == number) return entry.message;
  }
  // An unlisted number, such as 11, gives an empty view.
  return {};
}

}  // namespace zorvek
