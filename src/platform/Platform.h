// The one narrow interface between the tool and its operating system.
// Everything above this layer speaks only these terms, so that a scripted
// platform can stand in for the real one in tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zorvek {

// Local time of day; hundredths belong to the same second (fraction cut).
struct ClockReading {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

// How good the clock is, as the kernel's time keeping tells it.
struct ClockSync {
  bool synchronized = false;
  std::chrono::microseconds estimatedError{0};
  std::chrono::microseconds maximumError{0};
};

// Key: from the keyboard's terminal. InputByte: a byte of standard input that
// is not a terminal. EndOfInput: standard input ended or was hung up.
// ReadError: standard input could not be read.
enum class KeyPoll { NoKey, Key, InputByte, EndOfInput, ReadError };

struct KeyPollResult {
  KeyPoll kind = KeyPoll::NoKey;
  // Why standard input could not be read, in the system's words.
  std::string reason;
};

// What the run's one wait returns, whichever came first. NextSecond: the
// clock's next whole second has just begun. MidSecond: a moment far from
// either edge of the second, for work that must not compete with the line;
// only when the wait was asked for it. Input: a key or a byte of standard
// input may wait for PollKey. StopRequest: a termination signal; the run
// ends as by a key. Job control is done inside the wait.
enum class RunEvent { NextSecond, MidSecond, Input, StopRequest };

// How a wait for a device ended: it is ready, the wait's bound passed, or a
// stop request came (one that came before the wait included).
enum class WaitEnd { Ready, Deadline, StopRequest };

enum class SerialWriteStatus { Progress, WouldBlock, Gone };

struct SerialWriteResult {
  std::size_t written = 0;
  SerialWriteStatus status = SerialWriteStatus::Progress;
};

// The line as the open set it, or what another program changed since.
enum class LineCheck { AsSet, SetAgain, NotSetAgain };

struct LineSettingsCheck {
  LineCheck outcome = LineCheck::AsSet;
  // What had changed, in words for the user: "the parity (even, not none)".
  std::string changed;
};

// An open serial device in the tool's own terms: programmed, locked and
// with DTR and RTS raised. Release() gives everything back exactly once.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  virtual SerialWriteResult Write(std::string_view bytes) = 0;
  // Until there is room to write, `limit` passes or a stop request comes.
  virtual WaitEnd WaitWritable(std::chrono::milliseconds limit) = 0;
  // Sets the line again as the open set it when another program has
  // changed it since; costs one look at the settings when nothing changed.
  virtual LineSettingsCheck KeepLineSettings() = 0;
  // Lets what is queued leave, within its own time on the line and a second
  // more; after a stop request only the last write's bytes are waited for
  // and the rest is dropped. Then drops DTR and RTS, restores the saved
  // settings, unlocks and closes.
  virtual void Release() noexcept = 0;
};

// What the service manager that started this process asked for: to hear
// how the run goes (NOTIFY_SOCKET), and a keep-alive from this process
// within each watchdog interval (WATCHDOG_USEC, with WATCHDOG_PID naming it
// if set).
struct ServiceManagerRequests {
  bool notifications = false;
  bool watchdog = false;
  std::chrono::microseconds watchdogInterval{0};  // when watchdog
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Clock.
  virtual ClockReading ReadLocalTime() = 0;
  // Loads what readings need (the time zone) before the run takes anything,
  // so that no wait there can hold the port; a stop request while it waits
  // ends the process.
  virtual void PrepareClock() = 0;
  virtual ClockSync ReadClockSync() = 0;
  // A clock that is never set, for intervals.
  virtual std::chrono::milliseconds SteadyTime() = 0;

  // The run's one wait, from the keyboard's take-over to its give-back;
  // MidSecond only when `midSecond`. The keyboard is the shell's while the
  // job is stopped, and taken again once continued in the foreground.
  virtual RunEvent WaitForEvent(bool midSecond) = 0;

  // Keyboard (or redirected standard input).
  virtual void TakeOverKeyboard() = 0;
  virtual void GiveBackKeyboard() noexcept = 0;
  virtual KeyPollResult PollKey() = 0;

  // Console.
  virtual bool ConsoleIsScreen() = 0;
  // A fault of the device raises 24 (a wait that a stop request ended),
  // 57, 68 or 70; a short write that only its result tells of is none.
  virtual void WriteConsole(std::string_view bytes) = 0;

  // Standard error: what failed and what to do, never a console text.
  virtual bool DiagnosticsIsTerminal() = 0;
  // The terminal's width in columns; 0 when not known.
  virtual int DiagnosticsColumns() = 0;
  // Dropped rather than waited for when it would block; never fails the run.
  virtual void WriteDiagnostic(std::string_view bytes) noexcept = 0;

  // Serial device: port 1 or 2, speed in bit/s. A port that cannot be had
  // is raised as its numbered error, whose detail says why and what to do
  // in words that follow "COM1 is <path>: ".
  // The device the port stands for; 68, in words that follow "COM1: ",
  // when the port names none.
  virtual std::string SerialDevicePath(int port) = 0;
  // The device at `path`, as SerialDevicePath gave it: 55 (held), 64
  // (settings refused), 68 (no such device), 70 (no access).
  virtual std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& path, int speed) = 0;
  // `path` names something that exists and is not a directory (a device, a
  // link to one); nothing is opened.
  virtual bool NamesFile(std::string_view path) = 0;

  // Service manager.
  virtual ServiceManagerRequests ServiceManagerAsks() = 0;
  // One message ("READY=1", "STATUS=..."), never waited for: lost, and
  // nothing said, when the manager is gone or cannot take it now.
  virtual void NotifyServiceManager(std::string_view message) noexcept = 0;
};

}  // namespace zorvek
