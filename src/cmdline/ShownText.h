// The user's own text as it may go to a terminal in a message.
#pragma once

#include <string>
#include <string_view>

namespace zorvek {

// Control bytes and DEL become \xNN, so that nothing the user typed can
// move the cursor or change the terminal; every other byte stays.
std::string ShownText(std::string_view text);

}  // namespace zorvek
