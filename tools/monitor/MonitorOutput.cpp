/*
 * Turns checked lines and their summary into text, and writes text out. The Format functions and
 * LineShow only return strings, so the caller decides when something is printed. Print and
 * PrintError share one path: plain stdio with a flush, or the living WritesWaitIn, which announces
 * itself through the file-wide pointer writesWait.
 */
#include "MonitorOutput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "ExpectedTimeText.h"
#include "base/VisibleText.h"

namespace zorvek::monitor {
namespace {

std::string VerdictText(const CheckedLine& line) {
  // There is no default, so a compiler can point out a verdict added later; TooLong leaves the
  // switch for the return below.
  switch (line.verdict) {
    case Verdict::Ok:
      return "ok";
    case Verdict::WrongSecond:
      return "WRONG second, expected \"" + line.expected + "\"";
    case Verdict::Unended:
      return "WRONG: no carriage return at the end";
    case Verdict::TooLong:
      break;
  }
  return line.cut ? "WRONG: longer than any time line, cut after " + std::to_string(line.bytes.size()) + " bytes"
                  : std::string("WRONG: longer than any time line");
}

std::string Lead(std::string_view label) { return label.empty() ? std::string() : std::string(label) + "  "; }

// Not owned, and null while no WritesWaitIn lives. There is room for one at a time: a second would
// take the first one's place, and the end of either would clear it.
WritesWaitIn* writesWait = nullptr;

void Write(std::FILE* stream, std::string_view text) {
  if (writesWait != nullptr) {
    writesWait->Write(stream == stderr, text);
    return;
  }
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  (void)std::fflush(stream);
}

}  // namespace

std::string LocalTimeText(const timespec& at) {
  // Nanoseconds are cut to microseconds, not rounded: 999,999,999 shows as .999999, where rounding
  // up would need a carry into the seconds.
  const tm local = vcalc::MachineLocalTime(at.tv_sec);
  char text[32];
  (void)std::snprintf(text, sizeof text, "%02d:%02d:%02d.%06ld", local.tm_hour, local.tm_min, local.tm_sec,
                at.tv_nsec / 1000);
  return text;
}

std::string FormatLine(std::string_view label, const CheckedLine& line) {
  char offset[32];
  (void)std::snprintf(offset, sizeof offset, "+%7.3f ms", line.offsetMs);
  return Lead(label) + LocalTimeText(line.arrival) + "  " + offset + "  \"" + VisibleText(line.bytes) +
         "\"  " + VerdictText(line) + "\n";
}

std::string FormatSummary(std::string_view label, const LineSummary& summary) {
  char text[256];
  std::string out = Lead(label) + "summary: " + LineCount(summary.Lines());
  if (summary.Runs() > 1) out += " in " + std::to_string(summary.Runs()) + " runs";
  out += "\n";
  // With no offsets to spread, this line is left out; the counts below are shown regardless.
  if (const std::optional<OffsetSpread> spread = summary.Offsets()) {
    (void)std::snprintf(text, sizeof text, "  offset after the second: median %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                  spread->median, spread->p90, spread->p99, spread->max);
    out += text;
  }
  (void)std::snprintf(text, sizeof text, "  wrong seconds: %zu, skipped seconds: %zu, doubled seconds: %zu\n", summary.Wrong(),
                summary.Skipped(), summary.Doubled());
  return out + text;
}

LineShow::LineShow(std::string label) : label_(std::move(label)) {}

std::string LineShow::Next(const CheckedLine& line) {
  // The pending count goes out ahead of the line that ends the run, so the output keeps the order
  // of arrival.
  if (line.bytes != "\r") return Flush() + FormatLine(label_, line);
  if (!inEmptyRun_) {
    inEmptyRun_ = true;
    countShownIn_ = line.arrival.tv_sec;
    return FormatLine(label_, line);
  }
  ++unshown_;
  lastUnshown_ = line.arrival;
  // Empty lines at 5.1, 5.2, 5.3 and 6.0 seconds: the first is shown, the next two are counted
  // silently, and the last makes the count \"3 more\" and moves countShownIn_ to 6.
  if (line.arrival.tv_sec == countShownIn_) return {};
  countShownIn_ = line.arrival.tv_sec;
  const std::string count = CountText();
  unshown_ = 0;
  return count;
}

// Also ends the run, so the next empty line is shown in full again. The count text must be made
// before unshown_ is cleared.
std::string LineShow::Flush() {
  inEmptyRun_ = false;
  const std::string count = CountText();
  unshown_ = 0;
  return count;
}

std::string LineShow::CountText() const {
  if (unshown_ == 0) return {};
  return Lead(label_) + LocalTimeText(lastUnshown_) + "  " + std::to_string(unshown_) + " more empty " +
         (unshown_ == 1 ? "line" : "lines") + " (\"\\r\"), each WRONG\n";
}

std::string LineCount(std::size_t lines) { return std::to_string(lines) + (lines == 1 ? " line" : " lines"); }

WritesWaitIn::WritesWaitIn(linux_platform::RunWait& wait)
    : wait_(wait), output_(STDOUT_FILENO), errors_(STDERR_FILENO) {
  writesWait = this;
}

WritesWaitIn::~WritesWaitIn() { writesWait = nullptr; }

void WritesWaitIn::Write(bool error, std::string_view text) {
  linux_platform::NoWaitWriter& stream = error ? errors_ : output_;
  while (!text.empty()) {
    // A stream may take part of the text, and the loop goes on with the rest. EINTR tries again at
    // once, and EAGAIN first waits for room. A write of nothing, another error, or a wait that
    // ends other than Ready drops what is left.
    const ssize_t n = stream.Write(text);
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN) ||
               (errno == EAGAIN &&
                wait_.For(stream.Descriptor(), POLLOUT, linux_platform::RunWait::NoDeadline) != WaitEnd::Ready)) {
      return;
    }
  }
}

void Print(std::string_view text) { Write(stdout, text); }
void PrintError(std::string_view text) { Write(stderr, text); }

}  // namespace zorvek::monitor
