#pragma once

#include <string_view>

namespace zorvek::monitor {

// Out at once, so each line shows as it arrives even through a pipe. A
// failed write is not worth ending a run for: the listening goes on.
void Print(std::string_view text);
void PrintError(std::string_view text);

}  // namespace zorvek::monitor
