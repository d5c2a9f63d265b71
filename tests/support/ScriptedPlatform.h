// A platform whose clock, keyboard, console and serial device follow a
// script, so that the run can be driven in-process and step by step.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace zorvek::test_support {

// What the scripted serial device saw, in order.
struct SerialRecord {
  bool opened = false;
  bool released = false;
  std::string path;  // the device opened
  int speed = 0;
  std::string wire;                 // every byte written, in order
  std::vector<std::string> events;  // "open", "write:<bytes>", "release"
};

class ScriptedPlatform : public Platform {
 public:
  // Clock: each ReadLocalTime takes the next reading; running out fails the test.
  std::deque<ClockReading> readings;
  // The kernel's word on the clock.
  ClockSync clockSync{true, std::chrono::microseconds(400), std::chrono::microseconds(16000)};
  // The run's wait: each WaitForEvent takes the next; when empty, MidSecond
  // if asked for, else NextSecond. A MidSecond not asked for fails the test.
  std::deque<RunEvent> events;
  // The clock that is never set; each NextSecond moves it on a second.
  std::chrono::milliseconds steadyTime{0};
  // When set, a clock that runs, in ns since midnight, in place of the
  // readings and events: each reading moves it on 20 us, and WaitForEvent
  // waits on it as the real wait decides, each sleep moving it to its wake.
  // A step sets it once it reaches the step's moment, and ends the sleep
  // there, as a clock set cancels the real wait's timer.
  std::optional<std::int64_t> runningClock;
  struct ClockStep {
    std::int64_t at;
    std::int64_t to;
  };
  std::deque<ClockStep> clockSteps;
  // The running clock at each write to the port.
  std::vector<std::int64_t> writeTimes;
  // Keyboard: each PollKey takes the next answer; when empty, NoKey.
  std::deque<KeyPoll> keys;
  // The reason each ReadError answer carries.
  std::string inputFault = "Is a directory";
  // Called first in each PollKey and each serial Write, so that a test can
  // throw from inside a step of the run.
  std::function<void()> duringPoll;
  std::function<void()> duringWrite;

  // Console.
  bool screen = false;
  std::string console;
  // Fails console writes from the n-th (0-based) on, `failConsoleCount` of
  // them, raising `consoleError`.
  std::optional<int> failConsoleFromWrite;
  int failConsoleCount = 1 << 30;
  int consoleError = 57;

  // Standard error.
  bool diagnosticsTerminal = false;
  int diagnosticsColumns = 0;
  std::string diagnostics;
  // Console and standard error together, in the order written: "out:" or
  // "err:" and the bytes of each write.
  std::vector<std::string> streams;

  // Serial device.
  // The number a refused open raises, with the platform's words for it;
  // 0 when the open succeeds.
  int openRefusal = 0;
  std::string openReason;
  // When set, the port names no device: SerialDevicePath raises 68 with it.
  std::string noDeviceReason;
  // Each Write answer in turn; when empty, everything is taken at once.
  std::deque<SerialWriteResult> writeAnswers;
  WaitEnd writableAfterWait = WaitEnd::Ready;
  // The time each WaitWritable in turn returns at: a stalled line whose
  // wait outlasts the second it began in. The clock's next reading is not
  // taken by it.
  std::deque<ClockReading> stallsEndAt;
  // When set, a NextSecond wait passes over the readings of the second it
  // is called in (the latest reading's, or the end of a stall), as the
  // real wait returns only once the next second has begun.
  bool waitEndsInTheNextSecond = false;
  // Each KeepLineSettings answer in turn; when empty, the line is as set.
  std::deque<LineSettingsCheck> lineChecks;
  int lineCheckCount = 0;
  SerialRecord serial;
  // The paths NamesFile knows as files.
  std::vector<std::string> files;

  // Service manager: what it asked for, and each message it got.
  ServiceManagerRequests serviceManager;
  std::vector<std::string> notices;

  // Events that matter for ordering: "prepare-clock", "take-keyboard", "give-keyboard", "wait" (or
  // "wait-mid" when asked for the mid-second moment), "check" (of the line settings),
  // "poll", "stderr", "notice:<message>", plus the serial events.
  std::vector<std::string> log;

  ClockReading ReadLocalTime() override;
  void PrepareClock() override;
  ClockSync ReadClockSync() override;
  std::chrono::milliseconds SteadyTime() override;
  RunEvent WaitForEvent(bool midSecond) override;
  void TakeOverKeyboard() override;
  void GiveBackKeyboard() noexcept override;
  KeyPollResult PollKey() override;
  bool ConsoleIsScreen() override;
  void WriteConsole(std::string_view bytes) override;
  bool DiagnosticsIsTerminal() override;
  int DiagnosticsColumns() override;
  void WriteDiagnostic(std::string_view bytes) noexcept override;
  std::string SerialDevicePath(int port) override;
  std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& path, int speed) override;
  bool NamesFile(std::string_view path) override;
  ServiceManagerRequests ServiceManagerAsks() override;
  void NotifyServiceManager(std::string_view message) noexcept override;

  int waits = 0;
  int polls = 0;
  bool keyboardTaken = false;

 private:
  friend class ScriptedSerialDevice;
  RunEvent WaitOnRunningClock(bool midSecond);
  std::optional<ClockReading> now_;
  std::int64_t announced_ = 0;
  int consoleWrites_ = 0;
};

// Reading helper: ClockAt(13, 45, 12, 5) is 13:45:12.05.
inline ClockReading ClockAt(int h, int m, int s, int hh = 0) { return {h, m, s, hh}; }

}  // namespace zorvek::test_support
