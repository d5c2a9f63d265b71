#include "cmdline/Console.h"

#include <algorithm>
#include <cstddef>

namespace zorvek {
namespace {

// Saturates so that an absurdly long text cannot wrap the column around.
int AdvancedColumn(int column, std::size_t written) {
  constexpr std::size_t limit = 1u << 30;
  const std::size_t sum = static_cast<std::size_t>(column) + written;
  return static_cast<int>(sum < limit ? sum : limit);
}

}  // namespace

Console::Console(Platform& platform) : platform_(platform), screen_(platform.ConsoleIsScreen()) {}

void Console::WriteConsoleLine(std::string_view text) {
  WriteConsoleText(text);
  EndLine();
  // A line wrapped at the width is still one line here.
  firstLineEnded_ = true;
}

void Console::WriteConsoleText(std::string_view text) {
  // Signed on purpose: past the width the room is negative, and then even
  // an empty text is longer than it.
  const long long room = ConsoleWidth - column_;
  if (column_ != 0 && static_cast<long long>(text.size()) > room) EndLine();
  Put(text);
  column_ = AdvancedColumn(column_, text.size());
  if (!firstLineEnded_) {
    const std::size_t kept = std::min(text.size(), firstLine_.size() - firstLineUsed_);
    text.copy(firstLine_.data() + firstLineUsed_, kept);
    firstLineUsed_ += kept;
  }
}

void Console::EndLine() {
  // The terminal turns "\n" into CR LF itself; a file or pipe gets both.
  Put(screen_ || lineFeedOnly_ ? "\n" : "\r\n");
  column_ = 0;
}

// Raises before the caller moves the column, so the column always tells
// what actually reached the console.
void Console::Put(std::string_view bytes) {
  if (!bytes.empty()) platform_.WriteConsole(bytes);
}

}  // namespace zorvek
