#include "run/SendLoop.h"

#include <string>

#include "timeofday/PreparedTimeText.h"
#include "timeofday/SecondsOfDay.h"
#include "timeofday/TimeText.h"

namespace zorvek {

LoopOutcome RunSendLoop(Platform& platform, SerialLink& link, std::int32_t iterationCount,
                        StatusLine& status, ServiceManagerReport& report) {
  // Taken after the open, so the first line follows a change seen after it.
  float lastWholeSecond = WholePart(ReadClock(platform));
  std::int32_t sentCount = 0;
  LoopOutcome outcome;
  PreparedTimeText nextText;
  const auto sendIfChanged = [&]() {
    const float secondsOfDay = ReadClock(platform);
    // Any difference is a change: midnight and a clock set back included.
    if (WholePart(secondsOfDay) == lastWholeSecond) return false;
    lastWholeSecond = WholePart(secondsOfDay);
    if (iterationCount > 0) ++sentCount;
    const TimeText text = nextText.For(secondsOfDay);
    link.WriteSerialLine(text.View());
    ++outcome.linesSent;
    if (const std::string warning = link.TakeWarning(); !warning.empty()) status.Warn(warning);
    status.LineSent(text.View());
    report.LineSent(outcome.linesSent, text.View());
    return true;
  };
  for (;;) {
    nextText.PrepareAfter(lastWholeSecond);
    switch (platform.WaitForEvent()) {
      case RunEvent::NextSecond:
        // A write held up past its second's end (flow stopped) leaves the
        // next change due already: the clock is looked at again at once.
        while (sendIfChanged()) {
          if (iterationCount > -1 && sentCount >= iterationCount) return outcome;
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
