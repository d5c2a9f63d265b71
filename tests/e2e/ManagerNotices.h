// What a service manager hears from a run, for the cases that stand one
// in: the notices as they arrive beside the lines, and those a run owes it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "StandInServiceManager.h"

namespace zorvek::e2e {

using test_support::StandInServiceManager;

// An environment variable set in this process for one case, and so in the
// child's environment; unset when `value` is empty.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// The notices in the order they came, taken as each line arrives (so that
// the manager's queue never fills) and once more after the run.
struct HeardNotices {
  std::vector<StandInServiceManager::Notice> notices;
  // How many notices had come when each line's CR arrived.
  std::vector<std::size_t> beforeLine;

  void Listen(StandInServiceManager& manager, RunOptions& options) {
    options.onLine = [this, &manager](int, const vcalc::ReceivedLine&) {
      Add(manager.Take());
      beforeLine.push_back(notices.size());
    };
  }
  void Add(const std::vector<StandInServiceManager::Notice>& more) {
    notices.insert(notices.end(), more.begin(), more.end());
  }
  std::vector<std::string> Messages() const { return StandInServiceManager::Messages(notices); }
};

// READY=1, then for each line the status the run owes the manager for it
// and, when the watchdog was asked of the tool, its keep-alive after the
// first line's status: the next is owed only half an interval later, and
// these runs are shorter than that.
inline std::vector<std::string> NoticesOwedFor(const PortRecord& port, std::int32_t count, bool watchdog) {
  const std::string clock = MachineClockSynchronized() ? "clock synced" : "clock NOT synced";
  std::vector<std::string> owed = {"READY=1"};
  std::size_t sent = 0;
  for (const vcalc::ReceivedLine& line : port.received.Lines()) {
    std::string text(line.Text());
    text.erase(0, text.find_first_not_of(' '));
    std::string status = "STATUS=" + std::to_string(++sent);
    if (count > 0) status += " of " + std::to_string(count);
    owed.push_back(status + " sent, last " + text + ", " + clock);
    if (watchdog && sent == 1) owed.emplace_back("WATCHDOG=1");
  }
  return owed;
}

// READY=1 came before the first line; each line's status (and the first
// keep-alive) before the next line.
inline void ExpectNoticesAheadOfLines(const HeardNotices& heard, bool watchdog) {
  for (std::size_t line = 0; line < heard.beforeLine.size(); ++line) {
    const std::size_t keepAlives = watchdog && line > 0 ? 1 : 0;
    EXPECT_GE(heard.beforeLine[line], 1 + line + keepAlives) << "notices late at line " << line + 1;
  }
}

}  // namespace zorvek::e2e
