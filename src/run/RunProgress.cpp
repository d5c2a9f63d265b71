#include "run/RunProgress.h"

#include <utility>

#include "base/VisibleText.h"
#include "run/FatalErrorTrap.h"
#include "timeofday/ClockSyncText.h"

namespace zorvek {
namespace {

// The words the status line and the manager's status share, so that the
// two read alike. "3 of 10 sent", or "3/10 sent" where room is short;
// "3 sent" with no limit.
std::string SentCountText(const LineCount& lines, bool inWords) {
  std::string text = std::to_string(lines.sent);
  if (lines.limit) {
    text += inWords ? " of " : "/";
    text += std::to_string(*lines.limit);
  }
  return text + " sent";
}

// A time text as shown beside its word "last": without its leading blanks.
std::string_view ShownTimeText(std::string_view timeText) {
  const std::size_t firstNonBlank = timeText.find_first_not_of(' ');
  return firstNonBlank == std::string_view::npos ? std::string_view() : timeText.substr(firstNonBlank);
}
constexpr std::string_view LastWord = "last ";
// Stands before the clock's state: "clock synced".
constexpr std::string_view ClockWord = "clock ";

// The service manager's status after a line, one line of plain text:
// "3 of 10 sent, last 13.4512, clock synced".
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

constexpr std::string_view Rewrite = "\r";
constexpr std::string_view EraseToEnd = "\x1b[K";
constexpr int AssumedColumns = 80;
// Fewer characters of a device's end than this tell nothing; the device is
// then left out.
constexpr std::size_t LeastDeviceEnd = 8;

enum class LastShown { No, Bare, Labelled };  // "13.4512", "last 13.4512"
// "synced", "clock synced", "clock synced, est. error 0.4 ms"
enum class ClockShown { No, State, Labelled, WithEstimate };

// What a terminal of at least `columns` columns shows. The device, the
// one part of unknown length, takes the room the rest leaves.
struct Layout {
  int columns;
  bool device;
  bool speed;
  bool countInWords;  // "3 of 10 sent", not "3/10 sent"
  LastShown last;
  ClockShown clock;
  bool keyHint;
};

// Widest first. Each gives up the least useful of what the one before it
// shows; the port and the count always stay.
constexpr Layout Layouts[] = {
    {.columns = 120, .device = true, .speed = true, .countInWords = true, .last = LastShown::Labelled,
     .clock = ClockShown::WithEstimate, .keyHint = true},
    {.columns = 80, .device = true, .speed = true, .countInWords = true, .last = LastShown::Labelled,
     .clock = ClockShown::Labelled, .keyHint = false},
    {.columns = 60, .device = true, .speed = false, .countInWords = false, .last = LastShown::Labelled,
     .clock = ClockShown::Labelled, .keyHint = false},
    {.columns = 40, .device = false, .speed = false, .countInWords = false, .last = LastShown::Bare,
     .clock = ClockShown::State, .keyHint = false},
    {.columns = 0, .device = false, .speed = false, .countInWords = false, .last = LastShown::No,
     .clock = ClockShown::No, .keyHint = false},
};

// Cuts are moved off a UTF-8 character's inner bytes, so no part of a
// character reaches the terminal.
bool InsideCharacter(std::string_view text, std::size_t at) {
  return at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U;
}

// The whole path, or its end, which names the adapter (its start is nearly
// always /dev/); empty when too little of it would fit.
std::string FittedDevice(const std::string& device, std::size_t room) {
  constexpr std::string_view Cut = "...";
  if (device.size() <= room) return device;
  if (room < Cut.size() + LeastDeviceEnd) return {};
  std::size_t from = device.size() - (room - Cut.size());
  while (InsideCharacter(device, from)) ++from;
  std::string shortened(Cut);
  shortened += std::string_view(device).substr(from);
  return shortened;
}

std::string ClockText(const ClockSync& sync, ClockShown shown) {
  if (shown == ClockShown::WithEstimate) return DescribeClockSync(sync);
  std::string text(shown == ClockShown::Labelled ? ClockWord : "");
  text += ClockSyncWord(sync);
  return text;
}

// Texts are built by appending alone: g++ 12 at -O3 warns (-Wrestrict) of
// an overlapping copy in a literal prepended to a std::string.
std::string Render(const Layout& layout, const StatusFacts& facts, const LineCount& lines,
                   std::string_view lastText, const ClockSync& sync, std::size_t room) {
  std::string rest;
  const auto add = [&rest](std::string_view separator, std::string_view part) {
    rest += separator;
    rest += part;
  };
  if (layout.speed) add(" ", facts.speedText + " bit/s");
  add(" | ", SentCountText(lines, layout.countInWords));
  if (layout.last != LastShown::No) {
    add(" | ", layout.last == LastShown::Labelled ? LastWord : "");
    rest += lastText;
  }
  if (layout.clock != ClockShown::No) add(" | ", ClockText(sync, layout.clock));
  if (layout.keyHint) add(" | ", "any key stops");

  std::string text = facts.port;
  const std::size_t taken = text.size() + 1 + rest.size();
  if (layout.device && taken < room) {
    const std::string device = FittedDevice(facts.device, room - taken);
    if (!device.empty()) {
      text += ' ';
      text += device;
    }
  }
  text += rest;
  return text;
}

}  // namespace

std::string ComposeStatus(const StatusFacts& facts, const LineCount& lines, std::string_view lastText,
                          const ClockSync& sync, int columns) {
  const int width = columns > 0 ? columns : AssumedColumns;
  // The last column stays free: a line that fills it wraps on some terminals.
  const auto room = static_cast<std::size_t>(width - 1);
  const std::string_view last = ShownTimeText(lastText);
  StatusFacts shown = facts;
  shown.device = VisibleText(facts.device);
  // The layout made for the width, or a narrower one where a long count
  // leaves it no room; the narrowest is cut to fit.
  std::string text;
  for (const Layout& layout : Layouts) {
    if (layout.columns > width) continue;
    text = Render(layout, shown, lines, last, sync, room);
    if (text.size() <= room) return text;
  }
  std::size_t cut = room;
  while (InsideCharacter(text, cut)) --cut;
  text.resize(cut);
  return text;
}

ServiceManagerReport::ServiceManagerReport(Platform& platform)
    : platform_(platform), asked_(platform.ServiceManagerAsks()) {}

void ServiceManagerReport::Ready() { Send("READY=1"); }

void ServiceManagerReport::Progress(const LineCount& lines, std::string_view text, const ClockSync& sync) {
  if (!asked_.notifications) return;
  Send("STATUS=" + ServiceStatusText(lines, text, sync));
  if (!asked_.watchdog) return;
  // Half the interval, as the manager's documentation asks.
  const std::chrono::milliseconds now = platform_.SteadyTime();
  if (lastKeepAlive_ && now - *lastKeepAlive_ < asked_.watchdogInterval / 2) return;
  lastKeepAlive_ = now;
  Send("WATCHDOG=1");
}

// The ending's wait for the port has the watchdog's whole interval, as
// when a keep-alive followed every line.
void ServiceManagerReport::Stopping() {
  Send("STOPPING=1");
  if (asked_.watchdog) Send("WATCHDOG=1");
}

void ServiceManagerReport::Failed(const NumberedError& failure) noexcept {
  if (!asked_.notifications) return;
  try {
    Send("STATUS=" + FailureExplanation(failure));
  } catch (...) {
    // The manager's status is only extra; the console and standard error have it.
  }
}

void ServiceManagerReport::Rejected(std::string_view message) {
  if (asked_.notifications) Send("STATUS=" + VisibleText(message));
}

void ServiceManagerReport::Send(std::string_view message) {
  if (asked_.notifications) platform_.NotifyServiceManager(message);
}

RunProgress::RunProgress(Platform& platform, const RunSettings& settings, std::string device,
                         ServiceManagerReport& report)
    : platform_(platform),
      report_(report),
      facts_{"COM" + settings.PortDigit, std::move(device), settings.BaudText},
      lines_(LineCountFor(settings)),
      statusEnabled_(platform.DiagnosticsIsTerminal()) {}

void RunProgress::LineSent(std::string_view text) {
  ++lines_.sent;
  lastText_ = text;
  news_ = statusEnabled_ || report_.Listening();
}

void RunProgress::TellNews() {
  if (!std::exchange(news_, false)) return;
  const ClockSync sync = platform_.ReadClockSync();
  if (statusEnabled_) {
    std::string line(Rewrite);
    line += ComposeStatus(facts_, lines_, lastText_, sync, platform_.DiagnosticsColumns());
    line += EraseToEnd;
    platform_.WriteDiagnostic(line);
    statusShown_ = true;
  }
  report_.Progress(lines_, lastText_, sync);
}

void RunProgress::LinesEnded() {
  if (std::exchange(news_, false)) report_.Progress(lines_, lastText_, platform_.ReadClockSync());
  EraseStatus();
}

void RunProgress::Warn(std::string_view warning) {
  EraseStatus();
  platform_.WriteDiagnostic(warning);
}

void RunProgress::EraseStatus() noexcept {
  if (!std::exchange(statusShown_, false)) return;
  try {
    platform_.WriteDiagnostic(std::string(Rewrite) + std::string(EraseToEnd));
  } catch (...) {
    // Standard error is only extra.
  }
}

}  // namespace zorvek
