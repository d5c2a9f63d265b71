#include "run/StatusLine.h"

#include <string>

#include "base/VisibleText.h"
#include "timeofday/ClockSyncText.h"

namespace zorvek {
namespace {

constexpr std::string_view Rewrite = "\r";
constexpr std::string_view EraseToEnd = "\x1b[K";
constexpr int AssumedColumns = 80;
// Enough of a long device path's end to tell adapters apart:
// "...A1B2C3-if00-port0".
constexpr std::size_t ShortDevice = 20;

// How much of each fact the line shows.
struct Layout {
  bool keyHint = true;
  bool clockEstimate = true;
  bool countInWords = true;  // "3 of 10 sent", not "3/10 sent"
  std::size_t deviceRoom = std::string::npos;
  bool speed = true;
  bool device = true;
  bool clockWord = true;
  bool lastWord = true;
  bool clock = true;
  bool last = true;
};

// Each step takes away a little more, the least useful first, until the
// line fits: the hint, the error estimate, words, the speed, the device,
// and only then the clock's state and the last text. The port and the
// count stay.
using LayoutStep = void (*)(Layout&);
constexpr LayoutStep Ladder[] = {
    [](Layout& l) { l.keyHint = false; },      [](Layout& l) { l.clockEstimate = false; },
    [](Layout& l) { l.countInWords = false; }, [](Layout& l) { l.deviceRoom = ShortDevice; },
    [](Layout& l) { l.speed = false; },        [](Layout& l) { l.device = false; },
    [](Layout& l) { l.clockWord = false; },    [](Layout& l) { l.lastWord = false; },
    [](Layout& l) { l.clock = false; },        [](Layout& l) { l.last = false; },
};

// Cuts are moved off a UTF-8 character's inner bytes, so no part of a
// character reaches the terminal.
bool InsideCharacter(std::string_view text, std::size_t at) {
  return at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U;
}

// The end of the path, which names the adapter; its start is nearly always /dev/.
std::string ShortenedDevice(const std::string& device, std::size_t room) {
  constexpr std::string_view Cut = "...";
  if (device.size() <= room || room <= Cut.size()) return device;
  std::size_t from = device.size() - (room - Cut.size());
  while (InsideCharacter(device, from)) ++from;
  std::string shortened(Cut);
  shortened += std::string_view(device).substr(from);
  return shortened;
}

std::string CountText(std::int32_t sent, std::int32_t count, bool inWords) {
  std::string text = std::to_string(sent);
  if (count > 0) {
    text += inWords ? " of " : "/";
    text += std::to_string(count);
  }
  return text + " sent";
}

std::string ClockText(const ClockSync& sync, const Layout& layout) {
  if (layout.clockEstimate) return DescribeClockSync(sync);
  std::string text = layout.clockWord ? "clock " : "";
  text += sync.synchronized ? "synced" : "NOT synced";
  return text;
}

// Built by appending alone: g++ 12 at -O3 takes a prepended literal for an
// overlapping copy.
std::string Render(const Layout& layout, const StatusFacts& facts, std::int32_t sent,
                   std::string_view lastText, const ClockSync& sync) {
  std::string text = facts.port;
  const auto add = [&text](std::string_view separator, std::string_view part) {
    text += separator;
    text += part;
  };
  if (layout.device) add(" ", ShortenedDevice(facts.device, layout.deviceRoom));
  if (layout.speed) add(" ", facts.speedText + " bit/s");
  add(" | ", CountText(sent, facts.iterationCount, layout.countInWords));
  if (layout.last) add(layout.lastWord ? " | last " : " | ", lastText);
  if (layout.clock) add(" | ", ClockText(sync, layout));
  if (layout.keyHint) add(" | ", "any key stops");
  return text;
}

}  // namespace

std::string ComposeStatus(const StatusFacts& facts, std::int32_t sent, std::string_view lastText,
                          const ClockSync& sync, int columns) {
  // The last column stays free: a line that fills it wraps on some terminals.
  const auto room = static_cast<std::size_t>((columns > 0 ? columns : AssumedColumns) - 1);
  const std::size_t firstNonBlank = lastText.find_first_not_of(' ');
  const std::string_view last = firstNonBlank == std::string_view::npos ? "" : lastText.substr(firstNonBlank);
  StatusFacts shown = facts;
  shown.device = VisibleText(facts.device);
  Layout layout;
  std::string text = Render(layout, shown, sent, last, sync);
  for (const LayoutStep step : Ladder) {
    if (text.size() <= room) break;
    step(layout);
    text = Render(layout, shown, sent, last, sync);
  }
  if (text.size() > room) {
    std::size_t cut = room;
    while (InsideCharacter(text, cut)) --cut;
    text.resize(cut);
  }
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
