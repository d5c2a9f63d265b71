#include "run/RunZorvek.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/RunSettings.h"
#include "base/NumberedError.h"
#include "cmdline/CommandLine.h"
#include "cmdline/CommandWords.h"
#include "cmdline/Console.h"
#include "run/FatalErrorTrap.h"
#include "run/RunProgress.h"
#include "run/SendLoop.h"
#include "serial/LinkSettings.h"
#include "serial/SerialLink.h"
#include "timeofday/ClockSyncText.h"

namespace zorvek {
namespace {

// Room for an exception object and the trap's line and explanation; the
// smaller sizes where the heap is short from the start.
constexpr std::size_t ReserveSizes[] = {std::size_t{16} * 1024, std::size_t{4} * 1024, 1024};

void* reserve = nullptr;
std::new_handler previousHandler = nullptr;

// Never a retry: a run that went on with nothing kept back could not report
// the next shortage.
void NoStorage() {
  std::free(std::exchange(reserve, nullptr));
  throw std::bad_alloc();
}

// The one way a run ends: the link closed after its lines have left, and
// the keyboard given back. Signals go back with the platform itself.
int EndRun(Platform& platform, SerialLink& link, int status) {
  link.CloseSerialLink();
  platform.GiveBackKeyboard();
  return status;
}

void WriteNote(Platform& platform, const std::string& note) {
  if (!note.empty()) platform.WriteDiagnostic(note);
}

// The calculator gets this machine's time, so how good that time is
// belongs in what the user sees: one line on standard error, terminal or
// not, so that a service's journal shows it too; nothing when the kernel
// counts the clock as synchronised.
void WarnIfClockUnsynchronized(Platform& platform) {
  const ClockSync sync = platform.ReadClockSync();
  if (sync.synchronized) return;
  std::string warning = "zorvek: warning: this machine's clock is not synchronized";
  // Zero when the kernel could not be asked: then there is no bound to give.
  if (sync.maximumError.count() > 0) {
    warning += " (the kernel bounds its error at " + ClockErrorText(sync.maximumError) + ")";
  }
  warning +=
      ", and the calculator gets it as it is; turn on time synchronization (timedatectl set-ntp true, "
      "or an NTP service such as chrony or systemd-timesyncd) and check it with timedatectl\n";
  platform.WriteDiagnostic(warning);
}

// "after 0 of 3 lines", "after 1 line"
std::string LinesSoFar(const LineCount& lines) {
  std::string text = "after " + std::to_string(lines.sent);
  if (lines.limit) text += " of " + std::to_string(*lines.limit);
  text += lines.limit.value_or(lines.sent) == 1 ? " line" : " lines";
  return text;
}

// tail -f ends by itself soon after the tool does, so a script or a cron
// job is not left waiting on it as it would be on "sleep infinity |".
constexpr std::string_view InputRemedy =
    "; to run without a keyboard (a script, cron), give it an input that stays open and "
    "carries nothing: tail -f /dev/null | zorvek ...\n";

// A script or a cron job whose redirected input ended the run, or a fault
// in reading it did, would otherwise see a run that sent nothing and
// exited 0: one line for standard error then, naming an input that stays
// open, or the cause; empty for every other ending.
std::string InputEndingNote(const LoopOutcome& outcome, const LineCount& lines) {
  if (outcome.end != LoopEnd::Input) return {};
  std::string note = "zorvek: ";
  switch (outcome.input.kind) {
    case KeyPoll::EndOfInput:
      note += "standard input ended " + LinesSoFar(lines) +
              ", and its end counts as a key";
      break;
    case KeyPoll::InputByte:
      note += "a byte on standard input ended the run " + LinesSoFar(lines) +
              ": standard input is not a terminal, and each of its bytes counts as a key";
      break;
    case KeyPoll::ReadError:
      return note + "standard input could not be read (" + outcome.input.reason + ") " +
             LinesSoFar(lines) +
             ", and a fault there ends the run as its end does; give it an input it can read: the "
             "keyboard's terminal, a pipe or a file\n";
    case KeyPoll::NoKey:
    case KeyPoll::Key:
      return {};
  }
  note += InputRemedy;
  return note;
}

int RunSequence(Platform& platform, Console& console, SerialLink& link, ServiceManagerReport& report,
                std::span<const std::string_view> words) {
  // Said first, so that they stand whatever the rest of the line leads to.
  WriteNote(platform, IgnoredOptionsNote(words));
  WriteNote(platform, PortNameNote(words));
  RunSettings settings;
  const CommandLineOutcome decoded = DecodeCommandWords(words, console, settings);
  if (decoded == CommandLineOutcome::Rejected) WriteNote(platform, SeparatedValueNote(words));
  // After the answer on the console, and before a run can take the port.
  WriteNote(platform, DevicePathNote(words, [&platform](std::string_view path) { return platform.NamesFile(path); }));
  switch (decoded) {
    case CommandLineOutcome::Rejected:
      report.Rejected(console.FirstLine());
      return exit_status::Rejected;
    case CommandLineOutcome::HelpShown:
      return exit_status::Success;
    case CommandLineOutcome::Run:
      break;
  }
  platform.PrepareClock();
  platform.TakeOverKeyboard();
  link.OpenSerialLink(BuildPortSpec(settings));
  report.Ready();
  WarnIfClockUnsynchronized(platform);
  RunProgress progress(platform, settings, link.DevicePath(), report);
  const LoopOutcome outcome = RunSendLoop(platform, link, progress);
  progress.LinesEnded();
  if (outcome.end == LoopEnd::Stop) report.Stopping();
  WriteNote(platform, InputEndingNote(outcome, progress.Lines()));
  return exit_status::Success;
}

// A fault of the tool itself, not of anything the user did: still one
// numbered error, so the run ends through the trap and gives everything back.
NumberedError UnexpectedFailure(std::string_view what) noexcept {
  try {
    return NumberedError(error::IllegalFunctionCall,
                         "internal error (" + std::string(what) +
                             "); please report it with the command line you used");
  } catch (...) {
    return NumberedError(error::OutOfMemory);
  }
}

// The exception in flight, as the numbered error the trap reports.
NumberedError CurrentFailure() noexcept {
  try {
    throw;
  } catch (const NumberedError& failure) {
    return failure;
  } catch (const std::bad_alloc&) {
    return NumberedError(error::OutOfMemory);
  } catch (const std::exception& unexpected) {
    return UnexpectedFailure(unexpected.what());
  } catch (...) {
    return UnexpectedFailure("an exception of unknown type");
  }
}

}  // namespace

StorageReserve::StorageReserve() noexcept {
  // Not new (std::nothrow): that throws and catches inside, and a throw
  // with no storage for it ends in std::terminate.
  for (const std::size_t size : ReserveSizes) {
    reserve = std::malloc(size);
    if (reserve != nullptr) break;
  }
  previousHandler = std::set_new_handler(NoStorage);
}

bool StorageReserve::Held() const noexcept { return reserve != nullptr; }

StorageReserve::~StorageReserve() {
  std::set_new_handler(previousHandler);
  std::free(std::exchange(reserve, nullptr));
}

// Every ending, a failure at any step included, goes through the one trap
// and then EndRun.
int RunZorvek(Platform& platform, std::span<char* const> arguments) {
  Console console(platform);
  SerialLink link(platform);
  ServiceManagerReport report(platform);
  int status = exit_status::Success;
  try {
    const std::vector<std::string_view> words(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    status = RunSequence(platform, console, link, report, words);
  } catch (...) {
    const NumberedError failure = CurrentFailure();
    FatalErrorTrap(platform, console, failure);
    // The manager hears why after the console and standard error have it.
    report.Failed(failure);
    status = exit_status::NumberedError;
  }
  return EndRun(platform, link, status);
}

// Nothing could be kept back, so no failure later could even be raised: no
// storage is the trap's error now.
int EndWithoutStorage(Platform& platform) {
  Console console(platform);
  FatalErrorTrap(platform, console, NumberedError(error::OutOfMemory));
  return exit_status::NumberedError;
}

}  // namespace zorvek
