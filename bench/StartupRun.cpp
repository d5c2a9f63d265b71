/*
 * Starts the program on a fresh pty, waits for the open to be reported, stops it, and boils many
 * such runs down to a few figures. StartToOpen yields one sample or none. The caller collects the
 * samples, counts the misses and hands both to Summarize.
 */
#include "StartupRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "ChildEnvironment.h"
#include "ChildProcess.h"
#include "IdlePipe.h"
#include "Nanoseconds.h"
#include "OpenWatch.h"
#include "OwnedChild.h"
#include "Pty.h"

namespace zorvek::bench {
namespace {

constexpr int OpenLimitMs = 5000;

// Needs a sorted list with at least one value. Ranks count from 1: for 5 values and 0.9, ceil(4.5)
// is 5, so index 4 is read.
double NearestRank(const std::vector<double>& sorted, double fraction) {
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::max<std::size_t>(rank, 1) - 1];
}

}  // namespace

std::optional<StartupTimes> StartToOpen(const std::string& program) {
  vcalc::Pty line;
  line.MakeRaw();
  // Set up before the child exists, so that even an immediate open is noticed.
  vcalc::OpenWatch watch(line.SlavePath());
  const IdlePipe input = MakeIdlePipe();
  vcalc::ChildStdio stdio;
  stdio.input = input.read.Get();
  stdio.output = STDERR_FILENO;
  stdio.errors = STDERR_FILENO;

  const std::int64_t started = NowNs();
  vcalc::OwnedChild tool(vcalc::SpawnChild({program, "/N-1"}, vcalc::ChildEnvironment({line.SlavePath()}), stdio));
  pollfd events{watch.Fd(), POLLIN, 0};
  const bool opened = poll(&events, 1, OpenLimitMs) == 1;
  // Taken before the watch is read, so that reading it adds nothing to the figure.
  const std::int64_t seen = NowNs();
  watch.Take(Timespec(seen));
  kill(tool.Pid(), SIGTERM);
  int status = 0;
  rusage usage{};
  tool.Wait(&status, 0, &usage);
  if (!opened || watch.Opens() == 0) return std::nullopt;
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return StartupTimes{static_cast<double>(seen - started) / 1e6, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

StartupFigures Summarize(std::vector<double> ms, std::size_t failed) {
  StartupFigures figures;
  figures.runs = ms.size() + failed;
  figures.failed = failed;
  // Without a sample the figures stay 0 and NearestRank is not reached.
  if (ms.empty()) return figures;
  std::sort(ms.begin(), ms.end());
  figures.median = NearestRank(ms, 0.5);
  figures.p90 = NearestRank(ms, 0.9);
  figures.min = ms.front();
  figures.max = ms.back();
  return figures;
}

}  // namespace zorvek::bench
