// What the platform's writers ask of the run's signals while they write or
// wait: a stop request gives the write up, and a job-control stop is taken
// there and then.
#pragma once

namespace zorvek::linux_platform {

class JobControl {
 public:
  virtual ~JobControl() = default;
  // Before a write to terminal `fd`: under `stty tostop` from the
  // background the job stops first, as the kernel would stop it. False when
  // the write is to be given up: a stop request waits (a stopped run would
  // never see it), or the kernel dropped the stop (an orphaned group).
  virtual bool MayWriteTerminal(int fd) noexcept = 0;
  // Returns once `fd` may take bytes; false at a stop request, before the
  // wait or during it.
  virtual bool WaitWritable(int fd) = 0;
};

}  // namespace zorvek::linux_platform
