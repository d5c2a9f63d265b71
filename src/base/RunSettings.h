/*
 * Starting values of a run, with port and speed as text.
 */
#pragma once

#include <cstdint>
#include <string>

namespace zorvek {

struct RunSettings {
  std::string PortDigit = "1";
  std::string BaudText = "9600";
  std::int32_t IterationCount = 1;
};

}  // namespace zorvek
