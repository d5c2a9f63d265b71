#include "run/StatusLine.h"

#include <vector>

#include "base/VisibleText.h"
#include "run/ClockState.h"

namespace zorvek {
namespace {

constexpr std::string_view Rewrite = "\r";
constexpr std::string_view EraseToEnd = "\x1b[K";
constexpr int AssumedColumns = 80;

std::string CountText(std::int32_t sent, std::int32_t count) {
  std::string text = std::to_string(sent);
  if (count > 0) text += " of " + std::to_string(count);
  text += (count > 0 ? count : sent) == 1 ? " line sent" : " lines sent";
  return text;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += " | ";
    text += part;
  }
  return text;
}

}  // namespace

std::string ComposeStatus(const StatusFacts& facts, std::int32_t sent, std::string_view lastText,
                          const ClockSync& sync, int columns) {
  const auto room = static_cast<std::size_t>((columns > 0 ? columns : AssumedColumns) - 1);
  const std::size_t firstNonBlank = lastText.find_first_not_of(' ');
  std::vector<std::string> parts = {
      facts.port + " " + VisibleText(facts.device),
      facts.baudText + " bit/s",
      CountText(sent, facts.iterationCount),
      "last " + std::string(firstNonBlank == std::string_view::npos ? "" : lastText.substr(firstNonBlank)),
      DescribeClockSync(sync),
      "any key stops",
  };
  // The last column stays free: a line that fills it wraps on some terminals.
  // What goes first when it does not fit: the speed, the last text, the
  // clock's error estimate.
  for (const std::size_t dropped : {1u, 3u}) {
    if (Joined(parts).size() <= room) break;
    parts[dropped].clear();
  }
  if (Joined(parts).size() > room && sync.synchronized) parts[4] = "clock synced";
  std::string text = Joined(parts);
  if (text.size() > room) text.resize(room);
  return text;
}

StatusLine::StatusLine(Platform& platform)
    : platform_(platform), enabled_(platform.DiagnosticsIsTerminal()) {}

void StatusLine::Begin(StatusFacts facts) {
  facts_ = std::move(facts);
  sent_ = 0;
}

void StatusLine::LineSent(std::string_view text) {
  if (!enabled_) return;
  ++sent_;
  std::string line(Rewrite);
  line += ComposeStatus(facts_, sent_, text, platform_.ReadClockSync(), platform_.DiagnosticsColumns());
  line += EraseToEnd;
  platform_.WriteDiagnostic(line);
  shown_ = true;
}

void StatusLine::Erase() noexcept {
  if (!shown_) return;
  shown_ = false;
  try {
    platform_.WriteDiagnostic(std::string(Rewrite) + std::string(EraseToEnd));
  } catch (...) {
    // Standard error is only extra.
  }
}

}  // namespace zorvek
