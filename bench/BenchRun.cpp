#include "BenchRun.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <memory>

#include "ChildEnvironment.h"
#include "ChildProcess.h"
#include "ErrorTerminal.h"
#include "IdlePipe.h"
#include "Nanoseconds.h"
#include "OwnedChild.h"
#include "Pty.h"
#include "ReaderPriority.h"
#include "platform/linux/Files.h"

namespace zorvek::bench {
namespace {

// Just inside the tool's spin before a boundary, where a stop is hardest to notice.
constexpr std::int64_t StopBeforeBoundaryNs = 100'000;
constexpr std::int64_t StartIntoSecondNs = 300'000'000;
constexpr std::int64_t GraceNs = 10 * NsPerSecond;
constexpr std::int64_t ReapPollNs = 200'000;

}  // namespace

RunOutcome RunOnce(const RunRequest& request) {
  vcalc::Pty line;
  line.MakeRaw();
  IdlePipe input = MakeIdlePipe();
  vcalc::ChildStdio stdio;
  stdio.input = input.read.Get();
  stdio.output = STDERR_FILENO;
  stdio.errors = STDERR_FILENO;
  std::unique_ptr<ErrorTerminal> errorTerminal;
  if (request.stderrTerminal) {
    errorTerminal = std::make_unique<ErrorTerminal>();
    stdio.errors = errorTerminal->Slave();
  }

  // Started well inside a second, so start-up is over before the first change.
  SleepUntilNs((NowNs() / NsPerSecond + 1) * NsPerSecond + StartIntoSecondNs);
  const std::int64_t started = NowNs();
  vcalc::OwnedChild child(vcalc::SpawnChild(
      {request.program, "/B" + std::to_string(request.speed), "/N-1"}, vcalc::ChildEnvironment({line.SlavePath()}),
      stdio));
  input.read.Reset();
  RunOutcome outcome;
  // Set well before the first boundary, since the run starts inside a second.
  if (request.fifoPriority > 0 && !RunUnderFifo(child.Pid(), request.fifoPriority)) outcome.scheduled = false;

  BoundaryReader reader(line.Master(), SpinWindow{});
  reader.ReadLines(request.lines,
                   started + static_cast<std::int64_t>(request.lines) * NsPerSecond + GraceNs);
  const std::int64_t stopAt = (NowNs() / NsPerSecond + 1) * NsPerSecond - StopBeforeBoundaryNs;
  reader.ReadUntil(stopAt);
  const std::int64_t stopSent = NowNs();
  kill(child.Pid(), SIGTERM);

  rusage usage{};
  int status = 0;
  // Reading on while waiting: the pass that notices the stop may still send
  // a line, and its stamp must not wait for the exit.
  for (;;) {
    const pid_t reapedPid = child.Wait(&status, WNOHANG, &usage);
    if (reapedPid == child.Pid() || (reapedPid < 0 && errno != EINTR)) break;
    reader.ReadUntil(NowNs() + ReapPollNs);
  }
  const std::int64_t reaped = NowNs();
  reader.ReadUntil(reaped + 50'000'000);
  outcome.lines = reader.Lines();
  outcome.wallNs = reaped - started;
  outcome.cpuNs = CpuNs(usage);
  outcome.stopNs = reaped - stopSent;
  outcome.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (errorTerminal) outcome.stderrTerminalBytes = errorTerminal->BytesRead();
  return outcome;
}

}  // namespace zorvek::bench
