/*
 * Writes text to stdout or stderr and flushes after each call, so nothing stays behind in the
 * stream's buffer.
 */
#include "Print.h"

#include <cstdio>

namespace zorvek::monitor {
namespace {

void Write(std::FILE* stream, std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  (void)std::fflush(stream);
}

}  // namespace

void Print(std::string_view text) { Write(stdout, text); }
void PrintError(std::string_view text) { Write(stderr, text); }

}  // namespace zorvek::monitor
