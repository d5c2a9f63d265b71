/*
 * Both calls go through sched_setscheduler, where pid 0 names the caller.
 */
#include "ReaderPriority.h"

#include <sched.h>

namespace zorvek::bench {

bool RaiseReaderPriority(int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

bool RunUnderFifo(pid_t child, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  // Without the reset flag, whatever the child forks inherits the policy.
  return sched_setscheduler(child, SCHED_FIFO, &param) == 0;
}

}  // namespace zorvek::bench
