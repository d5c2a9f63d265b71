#include "ReaderPriority.h"

#include <sched.h>

namespace zorvek::bench {

bool RaiseReaderPriority() {
  sched_param param{};
  param.sched_priority = 1;
  return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

}  // namespace zorvek::bench
