/*
 * Words a run's progress; ServiceStatusText builds on the other two functions.
 */
#include "run/ProgressText.h"

#include "timeofday/ClockSyncText.h"

namespace zorvek {

std::string SentCountText(const LineCount& lines, bool inWords) {
  std::string text = std::to_string(lines.sent);
  if (lines.limit) {
    text += inWords ? " of " : "/";
    text += std::to_string(*lines.limit);
  }
  return text + " sent";
}

// The result points into the caller's text and must not outlive it.
std::string_view ShownTimeText(std::string_view timeText) {
  const std::size_t firstNonBlank = timeText.find_first_not_of(' ');
  // A text that is empty or all blanks gives npos, on which substr would throw.
  return firstNonBlank == std::string_view::npos ? std::string_view() : timeText.substr(firstNonBlank);
}

std::string ServiceStatusText(const LineCount& lines, std::string_view lastText, const ClockSync& sync) {
  std::string text = SentCountText(lines, true);
  text += ", ";
  text += LastWord;
  text += ShownTimeText(lastText);
  text += ", ";
  text += ClockWord;
  text += ClockSyncWord(sync);
  return text;
}

}  // namespace zorvek
