// Console writes with the 80-column rule. Every message of the tool goes
// through here; faults of the console device raise numbered errors.
#pragma once

#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace zorvek {

inline constexpr int ConsoleWidth = 80;

class Console {
 public:
  explicit Console(Platform& platform);

  void WriteConsoleLine(std::string_view text);
  void WriteConsoleText(std::string_view text);
  int Column() const { return column_; }
  // From here on a line ends with LF alone, file or screen: for the answers
  // to --help and --version, which scripts read as Linux text.
  void EndLinesWithLineFeed() { lineFeedOnly_ = true; }
  // The first line written, without its ending or a wrap at the width: a
  // rejection's message.
  const std::string& FirstLine() const { return firstLine_; }

 private:
  void EndLine();
  void Put(std::string_view bytes);

  Platform& platform_;
  bool screen_;
  bool lineFeedOnly_ = false;
  int column_ = 0;
  std::string firstLine_;
  bool firstLineEnded_ = false;
};

}  // namespace zorvek
