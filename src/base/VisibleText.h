// Text that came from outside the tool (a path, a process name, a typed
// option), made safe to put on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace zorvek {

// Printable ASCII and well-formed UTF-8 characters stay as they are; C0
// controls, DEL, C1 controls, the bidirectional embeddings, overrides and
// isolates (U+202A to U+202E, U+2066 to U+2069) and every byte that is not
// part of a well-formed character are spelled out ("\n", "\x1b",
// "\xc2\x9b"), so the result holds no control, reads in the order of its
// bytes and stays on one line. Backslashes stay as they are, so a printable
// text is never changed; the result is therefore not meant to be read back.
std::string VisibleText(std::string_view bytes);

// Every byte as it came except those that can change a terminal's state:
// C0 controls other than the tab, DEL, C1 controls (a byte from 0x80 to 0x9F
// outside a well-formed character, or U+0080 to U+009F) and the
// bidirectional controls above, spelled out as VisibleText does. A byte from
// 0xA0 up that starts no well-formed character (0xE4, "\xe4" in an 8-bit
// code page) stays, so a text in such a code page is shown as it is.
std::string WithoutTerminalControls(std::string_view bytes);

}  // namespace zorvek
