#include "PortsRun.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "ChildEnvironment.h"
#include "ChildProcess.h"
#include "IdlePipe.h"
#include "ManagerReceiver.h"
#include "Nanoseconds.h"
#include "OwnedChild.h"
#include "PortsReader.h"
#include "Pty.h"
#include "ReaderPriority.h"

namespace zorvek::bench {
namespace {

constexpr std::int64_t StartIntoSecondNs = 300'000'000;
constexpr std::int64_t StopIntoSecondNs = 500'000'000;
constexpr std::int64_t ReapLimitNs = 10 * NsPerSecond;
// The manager's watchdog as the service unit asks for it.
constexpr const char* WatchdogUsec = "WATCHDOG_USEC=10000000";

// Each run holds two descriptors per pty and the tool's pipe; the system's
// default soft limit of 1024 is too few for a few hundred ports.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    // A process may raise its soft limit up to the hard one without privilege.
    limit.rlim_cur = limit.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
  }
}

std::vector<std::string> SenderArguments(const PortsRequest& request, const std::string& device) {
  if (request.kind == SenderKind::Minimal) return {request.minimalSender, device};
  // The tool gets no device argument; its device goes into the environment made by
  // SenderEnvironment.
  return {request.tool, "/N-1"};
}

std::vector<std::string> SenderEnvironment(const std::string& device, const ManagerReceiver* manager) {
  std::vector<std::string> environment = vcalc::ChildEnvironment({device});
  // Entries inherited from the bench's own environment would name another manager, or give the
  // plain tool one, so they go before the wanted ones are added.
  std::erase_if(environment, [](const std::string& entry) {
    return entry.starts_with("NOTIFY_SOCKET=") || entry.starts_with("WATCHDOG_USEC=") ||
           entry.starts_with("WATCHDOG_PID=");
  });
  if (manager != nullptr) {
    environment.push_back("NOTIFY_SOCKET=" + manager->Address());
    environment.emplace_back(WatchdogUsec);
  }
  return environment;
}

bool EndedAsAsked(SenderKind kind, int status) {
  // The minimal sender takes SIGTERM's default action; the tool ends with 0.
  if (kind == SenderKind::Minimal) return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ReapAll(std::vector<std::unique_ptr<vcalc::OwnedChild>>& senders, SenderKind kind, PortsOutcome& outcome) {
  // One limit for all senders together: a slow one uses up the time of those after it, which are
  // then still checked once.
  const std::int64_t limit = NowNs() + ReapLimitNs;
  for (const auto& sender : senders) {
    int status = 0;
    rusage usage{};
    pid_t got = 0;
    while ((got = sender->Wait(&status, WNOHANG, &usage)) == 0 && NowNs() < limit) {
      const timespec pause{0, 1'000'000};
      nanosleep(&pause, nullptr);
    }
    // A sender not reaped in time is killed, and still adds its usage to the total, but counts as
    // a bad exit whatever its status.
    if (got != sender->Pid()) sender->Kill(&status, &usage);
    outcome.cpuNs += CpuNs(usage);
    if (got != sender->Pid() || !EndedAsAsked(kind, status)) ++outcome.badExits;
  }
}

// How long a process has run on a processor, to the nanosecond, all its
// threads together (the tool has a watcher beside its run); what cannot be
// read counts 0.
std::int64_t RunNs(pid_t pid) {
  std::int64_t ns = 0;
  std::error_code failed;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failed)) {
    std::ifstream in(task.path() / "schedstat");
    std::int64_t taskNs = 0;
    if (in >> taskNs) ns += taskNs;
  }
  return ns;
}

std::int64_t RunNs(const std::vector<std::unique_ptr<vcalc::OwnedChild>>& senders) {
  std::int64_t ns = 0;
  for (const auto& sender : senders) ns += RunNs(sender->Pid());
  return ns;
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  return in >> load ? load : 0;
}

// A service manager sets the scheduling before the program starts, so the
// senders are forked under it: while this lives the bench itself runs under
// the senders' scheduling, inherited across fork, and goes back to the
// reader's (not inherited) after.
class SenderScheduling {
 public:
  SenderScheduling(int senderPriority, int readerPriority)
      : changed_(senderPriority > 0), readerPriority_(readerPriority) {
    if (changed_ && !RunUnderFifo(0, senderPriority)) {
      throw std::runtime_error("cannot run the senders under SCHED_FIFO (needs root or an RLIMIT_RTPRIO)");
    }
  }
  ~SenderScheduling() {
    if (!changed_) return;
    if (readerPriority_ > 0) {
      (void)RaiseReaderPriority(readerPriority_);
    } else {
      const sched_param ordinary{};
      (void)sched_setscheduler(0, SCHED_OTHER, &ordinary);
    }
  }
  SenderScheduling(const SenderScheduling&) = delete;
  SenderScheduling& operator=(const SenderScheduling&) = delete;

 private:
  bool changed_;
  int readerPriority_;  // 0: the reader is an ordinary program
};

// Every sender runs as asked; a run where one does not would measure
// something else.
void CheckScheduling(const std::vector<std::unique_ptr<vcalc::OwnedChild>>& senders, int fifoPriority) {
  for (const auto& sender : senders) {
    sched_param param{};
    const int policy = sched_getscheduler(sender->Pid());
    const bool asked = fifoPriority > 0
                           ? policy == SCHED_FIFO && sched_getparam(sender->Pid(), &param) == 0 &&
                                 param.sched_priority == fifoPriority
                           : policy == SCHED_OTHER;
    if (!asked) throw std::runtime_error("sender " + std::to_string(sender->Pid()) + " not scheduled as asked");
  }
}

}  // namespace

const char* KindName(SenderKind kind) {
  switch (kind) {
    case SenderKind::Minimal:
      return "minimal";
    case SenderKind::Tool:
      return "tool";
    case SenderKind::ToolWithManager:
      return "tool+manager";
  }
  return "?";
}

PortsOutcome RunPorts(const PortsRequest& request) {
  RaiseDescriptorLimit();
  std::vector<std::unique_ptr<vcalc::Pty>> lines;
  std::vector<int> masters;
  for (std::size_t port = 0; port < request.ports; ++port) {
    lines.push_back(std::make_unique<vcalc::Pty>());
    lines.back()->MakeRaw();
    masters.push_back(lines.back()->Master());
  }
  std::optional<ManagerReceiver> manager;
  if (request.kind == SenderKind::ToolWithManager) manager.emplace();
  IdlePipe input = MakeIdlePipe();
  vcalc::ChildStdio stdio;
  stdio.input = input.read.Get();
  stdio.output = STDERR_FILENO;
  stdio.errors = STDERR_FILENO;

  PortsOutcome outcome;
  if (manager) outcome.managerQueue = manager->Queue();
  SleepUntilNs((NowNs() / NsPerSecond + 1) * NsPerSecond + StartIntoSecondNs);
  outcome.loadAverage = LoadAverage();
  std::vector<std::unique_ptr<vcalc::OwnedChild>> senders;
  {
    const SenderScheduling scheduling(request.fifoPriority, request.readerPriority);
    for (const auto& line : lines) {
      senders.push_back(std::make_unique<vcalc::OwnedChild>(
          vcalc::SpawnChild(SenderArguments(request, line->SlavePath()),
                            SenderEnvironment(line->SlavePath(), manager ? &*manager : nullptr), stdio)));
    }
  }
  const std::int64_t started = NowNs();
  input.read.Reset();
  CheckScheduling(senders, request.fifoPriority);

  PortsReader reader(masters);
  // Whole seconds after the warm-up; the stop comes in the middle of the
  // second after the last, when no line is due.
  outcome.firstSecond = (started + WarmUpNs) / NsPerSecond + 1;
  outcome.lastSecond = outcome.firstSecond + static_cast<std::int64_t>(request.lines) - 1;
  reader.ReadUntil(outcome.firstSecond * NsPerSecond - NsPerSecond / 2);
  const std::int64_t steadyFrom = NowNs();
  const std::int64_t ranBefore = RunNs(senders);
  const std::size_t noticesBefore = manager ? manager->Received() : 0;
  const std::size_t keepAlivesBefore = manager ? manager->KeepAlives() : 0;
  reader.ReadUntil(outcome.lastSecond * NsPerSecond + StopIntoSecondNs);
  outcome.steadyNs = RunNs(senders) - ranBefore;
  outcome.measuredNs = NowNs() - steadyFrom;
  if (manager) {
    outcome.notices = manager->Received() - noticesBefore;
    outcome.keepAlives = manager->KeepAlives() - keepAlivesBefore;
  }
  for (const auto& sender : senders) kill(sender->Pid(), SIGTERM);
  ReapAll(senders, request.kind, outcome);

  for (const std::vector<StampedLine>& port : reader.Lines()) {
    std::vector<StampedLine>& kept = outcome.lines.emplace_back();
    for (const StampedLine& line : port) {
      if (line.firstByteNs / NsPerSecond >= outcome.firstSecond) kept.push_back(line);
    }
  }
  return outcome;
}

}  // namespace zorvek::bench
