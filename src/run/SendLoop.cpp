#include "run/SendLoop.h"

#include <optional>
#include <string>
#include <utility>

#include "timeofday/PreparedTimeText.h"
#include "timeofday/SecondsOfDay.h"
#include "timeofday/TimeText.h"

namespace zorvek {
namespace {

// Any key, a byte, the end of redirected input or a fault reading it, or a
// termination signal.
std::optional<LoopEnd> KeyTest(Platform& platform, std::string& inputFault) {
  if (platform.StopRequested()) return LoopEnd::Stop;
  KeyPollResult polled = platform.PollKey();
  switch (polled.kind) {
    case KeyPoll::NoKey:
      return std::nullopt;
    case KeyPoll::Key:
      return LoopEnd::Key;
    case KeyPoll::InputByte:
      return LoopEnd::InputByte;
    case KeyPoll::EndOfInput:
      return LoopEnd::EndOfInput;
    case KeyPoll::ReadError:
      inputFault = std::move(polled.reason);
      return LoopEnd::InputFault;
  }
  return LoopEnd::Key;
}

}  // namespace

LoopOutcome RunSendLoop(Platform& platform, SerialLink& link, std::int32_t iterationCount,
                        StatusLine& status, ServiceManagerReport& report) {
  // Taken after the open, so the first line follows a change seen after it.
  float lastWholeSecond = WholePart(ReadClock(platform));
  std::int32_t sentCount = 0;
  LoopOutcome outcome;
  PreparedTimeText nextText;
  if (platform.StopRequested()) return {LoopEnd::Stop, 0, {}};
  for (;;) {
    const float secondsOfDay = ReadClock(platform);
    // Any difference is a change: midnight and a clock set back included.
    const bool changed = WholePart(secondsOfDay) != lastWholeSecond;
    if (changed) {
      lastWholeSecond = WholePart(secondsOfDay);
      if (iterationCount > 0) ++sentCount;
      const TimeText text = nextText.For(secondsOfDay);
      link.WriteSerialLine(text.View());
      ++outcome.linesSent;
      if (const std::string warning = link.TakeWarning(); !warning.empty()) status.Warn(warning);
      status.LineSent(text.View());
      report.LineSent(outcome.linesSent, text.View());
      if (iterationCount > -1 && sentCount >= iterationCount) return outcome;
    }
    if (const std::optional<LoopEnd> ended = KeyTest(platform, outcome.inputFault)) {
      outcome.end = *ended;
      return outcome;
    }
    nextText.PrepareAfter(lastWholeSecond);
    // A write held up past its second's end (flow stopped) leaves the next
    // change due already: the clock is looked at again before any wait.
    if (!changed) platform.WaitForNextSecond();
  }
}

}  // namespace zorvek
