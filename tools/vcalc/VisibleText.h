#pragma once

#include <string>
#include <string_view>

namespace zorvek::vcalc {

// Control bytes spelled out ("<CR>", "<LF>", "<0x1A>") so a line shows
// exactly what arrived.
std::string VisibleText(std::string_view bytes);

}  // namespace zorvek::vcalc
