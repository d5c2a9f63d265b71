// A signed 32-bit integer as the tool prints it: a sign position ("-" or a
// blank), then the digits without leading zeros.
#pragma once

#include <cstdint>
#include <string>

namespace zorvek {

std::string FormatLong(std::int32_t value);

}  // namespace zorvek
