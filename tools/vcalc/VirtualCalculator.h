#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Pty.h"
#include "SerialRecorder.h"

namespace zorvek::vcalc {

// Closed: the child starts with no descriptor 0 at all. LinePipe: a pipe
// that carries one line feed and then ends, as from `echo |`.
enum class InputSource { Keyboard, EmptyFile, IdlePipe, DevNull, Closed, LinePipe };
// Pipe: captured, not a screen. Screen: the keyboard terminal itself.
// BrokenPipe: a pipe whose reader has gone before the child starts.
// FullPipe: a pipe filled up before the start and never read.
enum class ConsoleSink { Pipe, Screen, File, DevFull, Closed, BrokenPipe, FullPipe };

enum class KeyMoment {
  AtStart,     // queued before the program starts
  // Once a serial line has been opened and its settings have left the
  // harness's own and, when the keyboard is the input, the keyboard's
  // settings have changed too: a key then cannot be lost to a flush while
  // the tool sets up its terminal.
  PortOpen,
  AfterLines,  // once `afterLines` lines have ended, both ports counted
};

struct KeyPress {
  std::string bytes = "q";
  KeyMoment moment = KeyMoment::AtStart;
  std::size_t afterLines = 0;
};

// A signal sent to the child `delay` after its moment; AtStart is as soon
// as the child has been started.
struct SignalSend {
  int signal = SIGTERM;
  KeyMoment moment = KeyMoment::AtStart;
  std::size_t afterLines = 0;
  std::chrono::milliseconds delay{0};
  // To the child's whole process group, as systemd stops a service.
  bool wholeGroup = false;
  // When set, asked on every pass in place of the moment, with the child.
  std::function<bool(pid_t)> when = nullptr;
};

// How the calculator on one serial line behaves towards the program.
struct FarEnd {
  // Stopped reading before the start, with the line's buffer filled up, so
  // that a write finds no room; what arrives is recorded after the run.
  bool bufferFull = false;
  // Closes the line (both of its pty ends) once this many lines ended on it.
  std::optional<std::size_t> closesAfterLines;
};

// Job control as a shell drives it: `signal` once `afterLines` lines have
// ended and, once the program has stopped, SIGCONT; first the terminal's
// foreground goes to another process group when `inBackground` (`bg`
// rather than `fg`). The program's group then has a parent in its session,
// as a shell's jobs have, so that the terminal's job control acts on it.
struct Suspension {
  explicit Suspension(std::size_t after, bool background = false, int stop = SIGTSTP)
      : afterLines(after), inBackground(background), signal(stop) {}

  std::size_t afterLines = 0;
  bool inBackground = false;
  // 0 sends none: the program stops by itself, as at a write to a terminal
  // with `tostop` from the background.
  int signal = SIGTSTP;
  // Done to the keyboard while the program is stopped, as a user runs stty.
  std::function<void(const Pty& keyboard)> whileStopped;
  // Sent just before SIGCONT, as a shell's `kill` does to a stopped job.
  int beforeContinue = 0;
};

struct RunResult;

struct RunOptions {
  std::string program;
  std::vector<std::string> arguments;
  // Overrides the device named for COM1 / COM2; by default the ptys.
  std::array<std::optional<std::string>, 2> devices;
  InputSource input = InputSource::Keyboard;
  ConsoleSink console = ConsoleSink::Pipe;
  std::string consoleFile;  // for ConsoleSink::File
  std::vector<KeyPress> keys;
  // The child is killed after this; zero waits for ever.
  std::chrono::milliseconds timeout{10000};
  // Told of each line as soon as its CR arrives; port is 1 or 2.
  std::function<void(int port, const ReceivedLine&)> onLine;
  // Asked on every pass; once it says yes, one key "q" is pressed.
  std::function<bool()> stopWanted;
  // Called on every pass, about once a millisecond: for a test that acts
  // on a line at a moment of its own, as another program on it would.
  std::function<void()> eachPass;
  // Told how the run ended, once it has; see RunResult.
  std::function<void(const RunResult&)> onEnded;
  // Asked on every pass; what it returns is typed on the keyboard at once.
  std::function<std::string()> typed;
  std::vector<SignalSend> signals;
  // Blocked in the child from its start, as a parent's mask is inherited.
  std::vector<int> blockedSignals;
  // Ignored in the child from its start, as under nohup.
  std::vector<int> ignoredSignals;
  std::array<FarEnd, 2> farEnds;
  // The keyboard terminal goes away, both pty ends closed as when its
  // window is closed, once this many lines have ended, both ports counted.
  std::optional<std::size_t> keyboardClosesAfterLines;
  // Runs the program in a background process group of its terminal.
  bool background = false;
  std::optional<Suspension> suspend;
  // The keyboard terminal is standard input but not the program's
  // controlling terminal: it has none.
  bool noControllingTerminal = false;
  // RLIMIT_FSIZE for the program, as `ulimit -f` sets it (in bytes).
  rlim_t fileSizeLimit = RLIM_INFINITY;
  // RLIMIT_DATA for the program, as `ulimit -d` sets it (in bytes).
  rlim_t dataLimit = RLIM_INFINITY;
  // RLIMIT_NOFILE for the program, as `ulimit -n` sets it.
  rlim_t openFileLimit = RLIM_INFINITY;
  // Runs the program as the user nobody, with both serial lines made its
  // own; when the harness is not root it runs as the harness's own user.
  bool asNobody = false;
  // Standard error a terminal of its own, 160 columns wide and raw, so that
  // `errors` holds the bytes as written; otherwise a pipe.
  bool errorsToTerminal = false;
  // Standard error the keyboard terminal, as in a shell; what arrives there
  // is kept in `errors` unless the console is the screen too.
  bool errorsToKeyboard = false;
  // Standard error a pipe filled up before the start but for this many
  // bytes (whole pages), and never read.
  std::optional<std::size_t> errorsRoom;
};

struct ExitStatus {
  enum class Kind { Exited, Signaled, TimedOut } kind = Kind::Exited;
  int code = 0;    // for Exited
  int signal = 0;  // for Signaled and TimedOut (the harness's kill)

  bool ExitedWith(int wanted) const { return kind == Kind::Exited && code == wanted; }
  std::string Describe() const;
};

struct PortRecord {
  SerialRecorder received;
  termios before{};
  termios after{};
  // Left in exclusive mode (TIOCEXCL), which keeps every other opener off.
  bool exclusiveAfter = false;
  // Open events on the line's device during the run, from any process but
  // the harness's own descriptor (open before), as the kernel reported them
  // (see OpenWatch): the answer to whether it was opened at all.
  std::size_t opens = 0;
  // The last of those events was an open, not a close.
  bool heldOpen = false;
  std::optional<timespec> openedAt;  // when the first open was reported
  // The latest settings seen that differ from the harness's own, sampled
  // about every millisecond while the program ran: what the line was set
  // to while held, never whether it was opened.
  std::optional<termios> whileOpen;
  // The far end closed the line; `after` is then not known.
  bool farEndClosed = false;
};

struct SentSignal {
  int signal = 0;
  timespec at{};
  // Not yet ended when the signal went; false means it came too late.
  bool childRunning = false;
};

struct RunResult {
  ExitStatus status;
  pid_t pid = 0;  // the program's process, as started
  std::string console;  // stdout as it arrived (via the terminal when Screen)
  std::string errors;   // stderr
  std::array<PortRecord, 2> ports;
  termios keyboardBefore{};
  termios keyboardAfter{};
  std::optional<termios> keyboardWhileRunning;
  // Read once the program had stopped for a Suspension.
  std::optional<termios> keyboardWhileStopped;
  // The keyboard terminal went away; `keyboardAfter` is then not known.
  bool keyboardClosed = false;
  // Bytes still queued on the keyboard after the run, complete line or not.
  int keyboardLeftOver = 0;
  std::vector<SentSignal> signalsSent;
  timespec started{};
  timespec exited{};  // when the child's end was seen
  timespec ended{};
  rusage usage{};

  const PortRecord& Port(int number) const { return ports.at(static_cast<std::size_t>(number - 1)); }
  std::vector<std::string> ConsoleLines(std::string_view ending) const;
};

// A calculator on each of two serial lines and a keyboard terminal, all
// pseudo-terminals, around one run of the program under test.
class VirtualCalculator {
 public:
  VirtualCalculator();

  // A line whose far end closed during a run is a new pty afterwards, and
  // so is a keyboard that went away.
  const std::string& SerialPath(int port) const { return Serial(port).SlavePath(); }
  // The harness's own slave descriptor, e.g. to hold a lock on the line.
  int SerialSlave(int port) const { return Serial(port).Slave(); }
  termios SerialSettings(int port) const { return Serial(port).Settings(); }
  const Pty& Keyboard() const { return keyboard_; }

  RunResult Run(const RunOptions& options);

 private:
  const Pty& Serial(int port) const { return serial_.at(static_cast<std::size_t>(port - 1)); }

  std::array<Pty, 2> serial_;
  Pty keyboard_;
};

// Sleeps until `offset` past the next whole second of CLOCK_REALTIME, so a
// run started then has most of a second before the clock's next change.
void WaitUntilIntoSecond(std::chrono::milliseconds offset);

}  // namespace zorvek::vcalc
