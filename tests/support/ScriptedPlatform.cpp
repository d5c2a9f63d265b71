/*
 * Plays a test's script back to the run and records what the run does. Answers are taken from the
 * front of the queues in the platform's public fields, with a default when most of them are empty.
 * The serial device handed out by the open works on the same fields through a reference to its
 * platform, so both write into one log whose order a test can check. Time comes either from
 * scripted readings and events or, when runningClock is set, from a simulated clock driven by the
 * real wait's decision function.
 */
#include "ScriptedPlatform.h"

#include <algorithm>
#include <stdexcept>

#include "base/NumberedError.h"
#include "platform/linux/process/RunWait.h"

namespace zorvek::test_support {

class ScriptedSerialDevice : public SerialDevice {
 public:
  explicit ScriptedSerialDevice(ScriptedPlatform& owner) : owner_(owner) {}
  // The destructor logs through owner_, so the platform must outlive the device.
  ~ScriptedSerialDevice() override { Release(); }

  SerialWriteResult Write(std::string_view bytes) override {
    // The hook runs before anything is recorded or taken from the queue, so a throw from it leaves
    // the wire and the scripted answers as they were.
    if (owner_.duringWrite) owner_.duringWrite();
    if (owner_.runningClock) owner_.writeTimes.push_back(*owner_.runningClock);
    SerialWriteResult answer{bytes.size(), SerialWriteStatus::Progress};
    if (!owner_.writeAnswers.empty()) {
      answer = owner_.writeAnswers.front();
      owner_.writeAnswers.pop_front();
      // A script may claim more than was offered; the count is cut to the size of this write.
      if (answer.written > bytes.size()) answer.written = bytes.size();
    }
    // Only the accepted part reaches the wire: an answer of 3 for "13.4512" logs "write:13.", and
    // an answer of 0 logs nothing.
    std::string taken(bytes.substr(0, answer.written));
    owner_.serial.wire += taken;
    if (!taken.empty()) Note("write:" + taken);
    return answer;
  }

  // No time is spent here and the timeout is ignored. A scripted stall end only replaces now_, the
  // moment WaitForEvent later compares readings with.
  WaitEnd WaitWritable(std::chrono::milliseconds) override {
    Note("wait-writable");
    if (!owner_.stallsEndAt.empty()) {
      owner_.now_ = owner_.stallsEndAt.front();
      owner_.stallsEndAt.pop_front();
    }
    return owner_.writableAfterWait;
  }

  LineSettingsCheck KeepLineSettings() override {
    ++owner_.lineCheckCount;
    // The check goes into the platform's log only; setting the line again also counts as a serial
    // event.
    owner_.log.emplace_back("check");
    if (owner_.lineChecks.empty()) return {};
    LineSettingsCheck answer = owner_.lineChecks.front();
    owner_.lineChecks.pop_front();
    if (answer.outcome != LineCheck::AsSet) Note("set-line-again");
    return answer;
  }

  void Release() noexcept override {
    // An explicit release followed by the destructor must leave a single "release" event.
    if (released_) return;
    released_ = true;
    owner_.serial.released = true;
    Note("release");
  }

 private:
  void Note(std::string event) {
    // The copy has to come before the move, which empties event.
    owner_.serial.events.push_back(event);
    owner_.log.push_back(std::move(event));
  }

  ScriptedPlatform& owner_;
  bool released_ = false;
};

namespace {

constexpr std::int64_t NsPerSecond = 1'000'000'000;
constexpr std::int64_t ReadingNs = 20'000;
// How late a sleep wakes: one until 2'000'000'000 leaves the clock at 2'000'100'000.
constexpr std::int64_t WakeLatencyNs = 100'000;
constexpr std::int64_t MidSecondNs = 600'000'000;

bool SameSecond(const ClockReading& a, const ClockReading& b) {
  return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds;
}

}  // namespace

ClockReading ScriptedPlatform::ReadLocalTime() {
  // The reading is the time before the clock moves on. 49'512'050'000'000 ns is 49512 s, which
  // reads 13:45:12.05.
  if (runningClock) {
    const std::int64_t ns = *runningClock;
    *runningClock += ReadingNs;
    const auto seconds = static_cast<int>(ns / NsPerSecond);
    return {seconds / 3600, seconds / 60 % 60, seconds % 60, static_cast<int>(ns % NsPerSecond / 10'000'000)};
  }
  if (readings.empty()) throw std::logic_error("scripted clock ran out of readings");
  ClockReading r = readings.front();
  readings.pop_front();
  // Kept so that WaitForEvent knows which second the run last saw.
  now_ = r;
  return r;
}

void ScriptedPlatform::PrepareClock() { log.push_back("prepare-clock"); }

std::chrono::milliseconds ScriptedPlatform::SteadyTime() { return steadyTime; }

RunEvent ScriptedPlatform::WaitForEvent(bool midSecond) {
  ++waits;
  log.push_back(midSecond ? "wait-mid" : "wait");
  // On a running clock the scripted events, the readings and steadyTime are left alone.
  if (runningClock) return WaitOnRunningClock(midSecond);
  RunEvent event = midSecond ? RunEvent::MidSecond : RunEvent::NextSecond;
  if (!events.empty()) {
    event = events.front();
    events.pop_front();
  }
  // Thrown, not asserted: this platform also serves the fuzzers, which have
  // no test framework; the run's trap turns it into a failed run.
  if (event == RunEvent::MidSecond && !midSecond) throw std::logic_error("a mid-second moment the wait was not asked for");
  if (event == RunEvent::NextSecond) steadyTime += std::chrono::seconds(1);
  // With now_ at 13:45:12.05 and readings at 12.40, 12.90 and 13.00 queued, the first two are
  // dropped and the run next reads 13:45:13.00.
  if (event != RunEvent::NextSecond || !waitEndsInTheNextSecond || !now_) return event;
  while (!readings.empty() && SameSecond(readings.front(), *now_)) readings.pop_front();
  return event;
}

RunEvent ScriptedPlatform::WaitOnRunningClock(bool midSecond) {
  // Each round asks DecideWait for an event or a time to sleep until, and sleeps by moving the
  // clock. announced_ outlives the call, so the next wait starts from what this one has announced.
  for (;;) {
    const linux_platform::WaitStep step =
        linux_platform::DecideWait({*runningClock, announced_, midSecond, MidSecondNs, false});
    announced_ = step.announced;
    if (step.event) {
      // The max keeps the clock from going back when it already stands past the step's end.
      if (step.event == RunEvent::NextSecond) *runningClock = std::max(*runningClock, step.until);
      return *step.event;
    }
    // A clock set due before the sleep ends cuts it short: the clock jumps to the new time,
    // forward or back, without the wake latency, and the wait is decided afresh.
    if (!clockSteps.empty() && clockSteps.front().at <= step.until) {
      *runningClock = clockSteps.front().to;
      clockSteps.pop_front();
    } else {
      *runningClock = step.until + WakeLatencyNs;
    }
  }
}

void ScriptedPlatform::TakeOverKeyboard() {
  keyboardTaken = true;
  log.push_back("take-keyboard");
}

void ScriptedPlatform::GiveBackKeyboard() noexcept {
  // Giving back a keyboard that is not taken leaves no log entry, so repeated calls show up once.
  if (!keyboardTaken) return;
  keyboardTaken = false;
  log.push_back("give-keyboard");
}

KeyPollResult ScriptedPlatform::PollKey() {
  ++polls;
  // Logged before the hook, so a poll that throws is still seen, and its key stays queued.
  log.push_back("poll");
  if (duringPoll) duringPoll();
  if (keys.empty()) return {};
  const KeyPoll k = keys.front();
  keys.pop_front();
  return {k, k == KeyPoll::ReadError ? inputFault : std::string()};
}

ClockSync ScriptedPlatform::ReadClockSync() { return clockSync; }

bool ScriptedPlatform::ConsoleIsScreen() { return screen; }

bool ScriptedPlatform::DiagnosticsIsTerminal() { return diagnosticsTerminal; }

int ScriptedPlatform::DiagnosticsColumns() { return diagnosticsColumns; }

void ScriptedPlatform::WriteDiagnostic(std::string_view bytes) noexcept {
  // An exception leaving a noexcept function would end the process, and the appends can throw when
  // memory runs out.
  try {
    diagnostics += bytes;
    streams.push_back("err:" + std::string(bytes));
    log.push_back("stderr");
  } catch (...) {
    // A diagnostic never fails the run.
  }
}

void ScriptedPlatform::WriteConsole(std::string_view bytes) {
  // Failed writes count too. With failConsoleFromWrite 2 and failConsoleCount 1, writes 0 and 1
  // pass, write 2 raises and leaves no bytes behind, and write 3 passes.
  int n = consoleWrites_++;
  if (failConsoleFromWrite && n >= *failConsoleFromWrite && n - *failConsoleFromWrite < failConsoleCount) {
    throw NumberedError(consoleError);
  }
  console += bytes;
  streams.push_back("out:" + std::string(bytes));
}

bool ScriptedPlatform::NamesFile(std::string_view path) {
  for (const std::string& file : files) {
    if (file == path) return true;
  }
  return false;
}

std::string ScriptedPlatform::SerialDevicePath(int port) {
  if (!noDeviceReason.empty()) throw NumberedError(68, noDeviceReason);
  return "/dev/scripted-com" + std::to_string(port);
}

std::unique_ptr<SerialDevice> ScriptedPlatform::OpenSerialDevice(const std::string& path, int speed) {
  // Path and speed are recorded before a refusal, so a test can see what was asked for even when
  // opened stays false.
  serial.path = path;
  serial.speed = speed;
  if (openRefusal != 0) throw NumberedError(openRefusal, openReason);
  serial.opened = true;
  serial.events.push_back("open");
  log.push_back("open");
  return std::make_unique<ScriptedSerialDevice>(*this);
}

ServiceManagerRequests ScriptedPlatform::ServiceManagerAsks() { return serviceManager; }

// Kept whether asked for or not, so that a test sees a message sent unasked.
void ScriptedPlatform::NotifyServiceManager(std::string_view message) noexcept {
  try {
    notices.emplace_back(message);
    log.push_back("notice:" + std::string(message));
  } catch (...) {
    // A notice never fails the run.
  }
}

}  // namespace zorvek::test_support
