#include "run/SendLoop.h"

#include <string>

#include "timeofday/TimeOfDay.h"

namespace zorvek {

LoopOutcome RunSendLoop(Platform& platform, SerialLink& link, RunProgress& progress) {
  // Taken after the open, so the first line follows a change seen after it.
  float lastWholeSecond = WholePart(ReadClock(platform));
  LoopOutcome outcome;
  PreparedTimeText nextText;
  bool stopped = false;
  // False when no change was due, or a stop request cut the line short.
  const auto sendIfChanged = [&] {
    const float secondsOfDay = ReadClock(platform);
    // Any difference is a change: midnight and a clock set back included.
    if (WholePart(secondsOfDay) == lastWholeSecond) return false;
    lastWholeSecond = WholePart(secondsOfDay);
    const TimeText text = nextText.For(secondsOfDay);
    stopped = !link.WriteSerialLine(text.View());
    if (!stopped) progress.LineSent(text.View());
    return !stopped;
  };
  for (;;) {
    nextText.PrepareAfter(lastWholeSecond);
    switch (platform.WaitForEvent(progress.HasNews())) {
      case RunEvent::NextSecond:
        // A write held up past its second's end (flow stopped) leaves the
        // next change due already: the clock is looked at again at once.
        while (sendIfChanged()) {
          if (progress.LimitReached()) return outcome;
          nextText.PrepareAfter(lastWholeSecond);
        }
        // The line's settings are looked at right after it, so that the
        // edge holds nothing but the line and no second wake is needed; a
        // change made after the look goes with the next line only.
        if (!stopped) {
          if (const std::string warning = link.KeepLineSettings(); !warning.empty()) progress.Warn(warning);
          break;
        }
        [[fallthrough]];
      case RunEvent::StopRequest:
        outcome.end = LoopEnd::Stop;
        return outcome;
      case RunEvent::MidSecond:
        progress.TellNews();
        break;
      case RunEvent::Input:
        outcome.input = platform.PollKey();
        if (outcome.input.kind != KeyPoll::NoKey) {
          outcome.end = LoopEnd::Input;
          return outcome;
        }
        break;
    }
  }
}

}  // namespace zorvek
