#include "run/ProgressText.h"

#include "timeofday/ClockSyncText.h"

namespace zorvek {

std::string SentCountText(std::int64_t sent, std::int32_t iterationCount, bool inWords) {
  std::string text = std::to_string(sent);
  if (iterationCount > 0) {
    text += inWords ? " of " : "/";
    text += std::to_string(iterationCount);
  }
  return text + " sent";
}

std::string_view ShownTimeText(std::string_view timeText) {
  const std::size_t firstNonBlank = timeText.find_first_not_of(' ');
  return firstNonBlank == std::string_view::npos ? std::string_view() : timeText.substr(firstNonBlank);
}

std::string ServiceStatusText(std::int64_t sent, std::int32_t iterationCount, std::string_view lastText,
                              const ClockSync& sync) {
  std::string text = SentCountText(sent, iterationCount, true);
  text += ", ";
  text += LastWord;
  text += ShownTimeText(lastText);
  text += ", ";
  text += ClockWord;
  text += ClockSyncWord(sync);
  return text;
}

}  // namespace zorvek
