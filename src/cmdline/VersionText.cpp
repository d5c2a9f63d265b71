/*
 * Joins the program name to ZORVEK_VERSION at compile time, so the macro must be a string literal.
 */
#include "cmdline/VersionText.h"

#ifndef ZORVEK_VERSION
#error "the build defines ZORVEK_VERSION from the project's version"
#endif

namespace zorvek {

std::string_view VersionLine() { return "zorvek " ZORVEK_VERSION; }

void PrintVersion(Console& console) { console.WriteConsoleLine(VersionLine()); }

}  // namespace zorvek
