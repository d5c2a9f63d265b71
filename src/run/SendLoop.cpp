#include "run/SendLoop.h"

#include <string>
#include <utility>

#include "timeofday/TimeOfDay.h"

namespace zorvek {

LoopOutcome RunSendLoop(Platform& platform, SerialLink& link, RunProgress& progress) {
  // Taken after the open, so the first line follows a change seen after it.
  float lastWholeSecond = WholePart(ReadClock(platform));
  LoopOutcome outcome;
  PreparedTimeText nextText;
  const auto sendIfChanged = [&](bool settingsKept) {
    const float secondsOfDay = ReadClock(platform);
    // Any difference is a change: midnight and a clock set back included.
    if (WholePart(secondsOfDay) == lastWholeSecond) return false;
    lastWholeSecond = WholePart(secondsOfDay);
    const TimeText text = nextText.For(secondsOfDay);
    link.WriteSerialLine(text.View(), settingsKept);
    if (const std::string warning = link.TakeWarning(); !warning.empty()) progress.Warn(warning);
    progress.LineSent(text.View());
    return true;
  };
  // Only for the NextSecond that follows SecondAhead at once.
  bool settingsKept = false;
  for (;;) {
    nextText.PrepareAfter(lastWholeSecond);
    const RunEvent event = platform.WaitForEvent(progress.HasNews());
    const bool keptForThisSecond = std::exchange(settingsKept, false);
    switch (event) {
      case RunEvent::SecondAhead:
        link.KeepLineSettings();
        settingsKept = true;
        break;
      case RunEvent::NextSecond:
        // A write held up past its second's end (flow stopped) leaves the
        // next change due already: the clock is looked at again at once.
        for (bool kept = keptForThisSecond; sendIfChanged(kept); kept = false) {
          if (progress.LimitReached()) return outcome;
          nextText.PrepareAfter(lastWholeSecond);
        }
        break;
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
