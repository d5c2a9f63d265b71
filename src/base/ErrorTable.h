#pragma once

#include <string_view>

namespace zorvek {

// The message text of an error number; empty for a number the tool never raises.
std::string_view ErrorMessage(int number);

}  // namespace zorvek
