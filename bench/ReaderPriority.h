// Lifts the benchmark's own reader above every ordinary program, where the
// system allows it, so that a busy machine delays the tool and not the stamps.
#pragma once

#include <sys/types.h>

namespace zorvek::bench {

// True when the reader now runs under SCHED_FIFO at `priority`. Children
// started later (the tool and the load) run as ordinary programs either way.
bool RaiseReaderPriority(int priority);

// Puts a started child under SCHED_FIFO at `priority`; false when the
// system does not allow it.
bool RunUnderFifo(pid_t child, int priority);

}  // namespace zorvek::bench
