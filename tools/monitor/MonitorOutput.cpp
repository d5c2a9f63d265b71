#include "MonitorOutput.h"

#include <cstdio>

#include "base/VisibleText.h"

namespace zorvek::monitor {
namespace {

std::string VerdictText(const CheckedLine& line) {
  switch (line.verdict) {
    case Verdict::Ok:
      return "ok";
    case Verdict::WrongSecond:
      return "WRONG second, expected \"" + line.expected + "\"";
    case Verdict::Unended:
      return "WRONG: no carriage return at the end";
  }
  return {};
}

std::string Lead(std::string_view label) { return label.empty() ? std::string() : std::string(label) + "  "; }

void Write(std::FILE* stream, std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  (void)std::fflush(stream);
}

}  // namespace

std::string LocalTimeText(const timespec& at) {
  tm local{};
  localtime_r(&at.tv_sec, &local);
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
  std::string out = Lead(label) + "summary: " + LineCount(summary.Lines()) + "\n";
  if (const std::optional<OffsetSpread> spread = summary.Offsets()) {
    (void)std::snprintf(text, sizeof text, "  offset after the second: median %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                  spread->median, spread->p90, spread->p99, spread->max);
    out += text;
  }
  (void)std::snprintf(text, sizeof text, "  wrong seconds: %zu, skipped seconds: %zu, doubled seconds: %zu\n", summary.Wrong(),
                summary.Skipped(), summary.Doubled());
  return out + text;
}

std::string LineCount(std::size_t lines) { return std::to_string(lines) + (lines == 1 ? " line" : " lines"); }

void Print(std::string_view text) { Write(stdout, text); }
void PrintError(std::string_view text) { Write(stderr, text); }

}  // namespace zorvek::monitor
