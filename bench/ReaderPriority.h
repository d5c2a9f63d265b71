// Lifts the benchmark's own reader above every ordinary program, where the
// system allows it, so that a busy machine delays the tool and not the stamps.
#pragma once

namespace zorvek::bench {

// True when the reader now runs under SCHED_FIFO. Children started later
// (the tool and the load) run as ordinary programs either way.
bool RaiseReaderPriority();

}  // namespace zorvek::bench
