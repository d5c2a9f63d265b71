#include "run/SendLoop.h"

#include "timeofday/PreparedTimeText.h"
#include "timeofday/SecondsOfDay.h"
#include "timeofday/TimeText.h"

namespace zorvek {
namespace {

// Any key, the end of redirected input, or a termination signal.
bool KeyTest(Platform& platform) {
  return platform.StopRequested() || platform.PollKey() != KeyPoll::NoKey;
}

}  // namespace

void RunSendLoop(Platform& platform, SerialLink& link, std::int32_t iterationCount,
                 StatusLine& status) {
  // Taken after the open, so the first line follows a change seen after it.
  float lastWholeSecond = WholePart(ReadClock(platform));
  std::int32_t sentCount = 0;
  PreparedTimeText nextText;
  if (platform.StopRequested()) return;
  for (;;) {
    const float secondsOfDay = ReadClock(platform);
    // Any difference is a change: midnight and a clock set back included.
    if (WholePart(secondsOfDay) != lastWholeSecond) {
      lastWholeSecond = WholePart(secondsOfDay);
      if (iterationCount > 0) ++sentCount;
      const TimeText text = nextText.For(secondsOfDay);
      link.WriteSerialLine(text.View());
      status.LineSent(text.View());
      if (iterationCount > -1 && sentCount >= iterationCount) return;
    }
    if (KeyTest(platform)) return;
    nextText.PrepareAfter(lastWholeSecond);
    platform.WaitForNextSecond();
  }
}

}  // namespace zorvek
