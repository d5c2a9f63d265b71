// Text that came from outside the tool (a path, a process name, a typed
// option), made safe to put on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace zorvek {

// Printable ASCII and well-formed UTF-8 characters stay as they are; C0
// controls, DEL, C1 controls and every byte that is not part of a
// well-formed character are spelled out ("\n", "\x1b", "\xc2\x9b"), so the
// result holds no control byte and stays on one line. Backslashes stay as
// they are, so a printable text is never changed; the result is therefore
// not meant to be read back.
std::string VisibleText(std::string_view bytes);

}  // namespace zorvek
