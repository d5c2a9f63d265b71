#include "run/RunZorvek.h"

#include <new>
#include <string>
#include <vector>

#include "base/ExitStatus.h"
#include "base/NumberedError.h"
#include "base/RunSettings.h"
#include "cmdline/CommandLine.h"
#include "cmdline/CommandWords.h"
#include "cmdline/Console.h"
#include "run/ClockState.h"
#include "run/FatalErrorTrap.h"
#include "run/InputEnding.h"
#include "run/SendLoop.h"
#include "run/ServiceManagerReport.h"
#include "run/StatusLine.h"
#include "serial/LinkSettings.h"
#include "serial/SerialLink.h"

namespace zorvek {
namespace {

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

// The status line lives as long as the send loop, and its end erases it,
// so whatever is written next, a note or the trap's console line, stands
// alone on a terminal shared with standard error.
LoopOutcome SendLines(Platform& platform, SerialLink& link, const RunSettings& settings, LineCount& lines,
                      ServiceManagerReport& report) {
  StatusLine status(platform, {"COM" + settings.PortDigit, link.DevicePath(), settings.BaudText});
  RunProgress progress(platform, lines, status, report);
  return RunSendLoop(platform, link, progress);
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
  LineCount lines = LineCountFor(settings);
  const LoopOutcome outcome = SendLines(platform, link, settings, lines, report);
  if (outcome.end == LoopEnd::Stop) report.Stopping();
  WriteNote(platform, InputEndingNote(outcome, lines));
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

// The manager hears why after the console and standard error have it.
void Trap(Platform& platform, Console& console, ServiceManagerReport& report, const NumberedError& failure) noexcept {
  FatalErrorTrap(platform, console, failure);
  report.Failed(failure);
}

// Every ending of `sequence`, a failure at any step included, goes through
// the one trap and then EndRun.
template <typename Sequence>
int RunInsideTheTrap(Platform& platform, Sequence&& sequence) {
  Console console(platform);
  SerialLink link(platform);
  ServiceManagerReport report(platform);
  int status = exit_status::Success;
  try {
    status = sequence(console, link, report);
  } catch (const NumberedError& failure) {
    Trap(platform, console, report, failure);
    status = exit_status::NumberedError;
  } catch (const std::bad_alloc&) {
    Trap(platform, console, report, NumberedError(error::OutOfMemory));
    status = exit_status::NumberedError;
  } catch (const std::exception& unexpected) {
    Trap(platform, console, report, UnexpectedFailure(unexpected.what()));
    status = exit_status::NumberedError;
  } catch (...) {
    Trap(platform, console, report, UnexpectedFailure("an exception of unknown type"));
    status = exit_status::NumberedError;
  }
  return EndRun(platform, link, status);
}

}  // namespace

int RunZorvek(Platform& platform, std::span<char* const> arguments) {
  return RunInsideTheTrap(platform, [&](Console& console, SerialLink& link, ServiceManagerReport& report) {
    const std::vector<std::string_view> words(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    return RunSequence(platform, console, link, report, words);
  });
}

// Nothing could be kept back, so no failure later could even be raised: no
// storage is the trap's error now.
int EndWithoutStorage(Platform& platform) {
  Console console(platform);
  FatalErrorTrap(platform, console, NumberedError(error::OutOfMemory));
  return exit_status::NumberedError;
}

}  // namespace zorvek
