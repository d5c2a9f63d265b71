// Console writes with the 80-column rule. Every message of the tool goes
// through here; faults of the console device raise numbered errors.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/Platform.h"

namespace zorvek {

inline constexpr int ConsoleWidth = 80;

class Console {
 public:
  explicit Console(Platform& platform);

  void WriteConsoleLine(std::string_view text);
  void WriteConsoleText(std::string_view text);
  // From here on a line ends with LF alone, file or screen: for the answers
  // to --help and --version, which scripts read as Linux text.
  void EndLinesWithLineFeed() { lineFeedOnly_ = true; }
  // The first line written, without its ending or a wrap at the width, up
  // to its first FirstLineKept bytes: a rejection's message.
  std::string_view FirstLine() const { return {firstLine_.data(), firstLineUsed_}; }

 private:
  void EndLine();
  void Put(std::string_view bytes);

  Platform& platform_;
  bool screen_;
  bool lineFeedOnly_ = false;
  int column_ = 0;
  // Kept without the heap: the trap writes through here when it has run out.
  static constexpr std::size_t FirstLineKept = 512;
  std::array<char, FirstLineKept> firstLine_{};
  std::size_t firstLineUsed_ = 0;
  bool firstLineEnded_ = false;
};

}  // namespace zorvek
