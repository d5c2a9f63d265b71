#include "run/SendLoop.h"

#include <string>

#include "timeofday/PreparedTimeText.h"
#include "timeofday/SecondsOfDay.h"
#include "timeofday/TimeText.h"

namespace zorvek {

LoopOutcome RunSendLoop(Platform& platform, SerialLink& link, RunProgress& progress) {
  // Taken after the open, so the first line follows a change seen after it.
  float lastWholeSecond = WholePart(ReadClock(platform));
  LoopOutcome outcome;
  PreparedTimeText nextText;
  const auto sendIfChanged = [&]() {
    const float secondsOfDay = ReadClock(platform);
    // Any difference is a change: midnight and a clock set back included.
    if (WholePart(secondsOfDay) == lastWholeSecond) return false;
    lastWholeSecond = WholePart(secondsOfDay);
    const TimeText text = nextText.For(secondsOfDay);
    link.WriteSerialLine(text.View());
    if (const std::string warning = link.TakeWarning(); !warning.empty()) progress.Warn(warning);
    progress.LineSent(text.View());
    return true;
  };
  for (;;) {
    nextText.PrepareAfter(lastWholeSecond);
    switch (platform.WaitForEvent()) {
      case RunEvent::NextSecond:
        // A write held up past its second's end (flow stopped) leaves the
        // next change due already: the clock is looked at again at once.
        while (sendIfChanged()) {
          if (progress.LimitReached()) return outcome;
          nextText.PrepareAfter(lastWholeSecond);
        }
        break;
      case RunEvent::Input:
        outcome.input = platform.PollKey();
        if (outcome.input.kind != KeyPoll::NoKey) {
          outcome.end = LoopEnd::Input;
          return outcome;
        }
        break;
      case RunEvent::StopRequest:
        outcome.end = LoopEnd::Stop;
        return outcome;
      case RunEvent::JobStop:
        platform.StopJob();
        break;
      case RunEvent::Continue:
        platform.ResumeJob();
        break;
    }
  }
}

}  // namespace zorvek
