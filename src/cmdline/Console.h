// Console writes with the 80-column rule. Every message of the tool goes
// through here; faults of the console device raise numbered errors.
#pragma once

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

 private:
  void EndLine();
  void Put(std::string_view bytes);

  Platform& platform_;
  bool screen_;
  int column_ = 0;
};

}  // namespace zorvek
