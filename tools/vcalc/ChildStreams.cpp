/*
 * Turns one run's options into the descriptors its child starts with, opening a pipe, file or
 * pseudoterminal where a stream needs one. The constructor settles input, then console, then
 * errors, and records bare descriptor numbers in stdio_. Ends that only the child needs are owned
 * by childEnds_ until ReleaseChildEnds; those the harness reads or merely holds open stay in other
 * members for the object's life. The pipes and files are close-on-exec, so the executed program
 * keeps only the copies placed on its standard streams.
 */
#include "ChildStreams.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace zorvek::vcalc {

namespace {

// Takes the reason from errno, so no other call that may change errno can come between the failure
// and this.
[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Read end first, non-blocking for the harness.
void MakePipe(linux_platform::OwnedDescriptor& reader, linux_platform::OwnedDescriptor& writer) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) Fail("pipe2");
  reader.Reset(fds[0]);
  writer.Reset(fds[1]);
}

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) Fail("fcntl");
}

// Filled with whole pages, then `room` bytes read back out; the child's
// end is left blocking, as a shell hands it over.
void MakeFullPipe(linux_platform::OwnedDescriptor& reader, linux_platform::OwnedDescriptor& writer, std::size_t room) {
  MakePipe(reader, writer);
  const int flags = fcntl(writer.Get(), F_GETFL);
  // Nobody reads yet, so a blocking write would hang once the pipe is full. Non-blocking, it fails
  // with EAGAIN, which ends the loop and is the one error accepted after it.
  SetNonBlocking(writer.Get());
  static const std::string page(4096, '#');
  while (::write(writer.Get(), page.data(), page.size()) > 0) {
  }
  if (errno != EAGAIN || fcntl(writer.Get(), F_SETFL, flags) != 0) Fail("fill pipe");
  std::string taken(room, '\0');
  // A short read, as when `room` exceeds what the pipe held, throws.
  if (room > 0 && ::read(reader.Get(), taken.data(), room) != static_cast<ssize_t>(room)) Fail("read pipe");
}

linux_platform::OwnedDescriptor OpenEmptyFile() {
  // mkostemp overwrites the X's, so the name must be a writable array. With the name unlinked at
  // once, the file lasts only as long as its descriptors.
  char name[] = "/tmp/zorvek-vcalc-input-XXXXXX";
  linux_platform::OwnedDescriptor file(mkostemp(name, O_CLOEXEC));
  if (!file.Valid()) Fail("mkostemp");
  ::unlink(name);
  return file;
}

linux_platform::OwnedDescriptor OpenDevNull() {
  linux_platform::OwnedDescriptor file(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!file.Valid()) Fail("open /dev/null");
  return file;
}

linux_platform::OwnedDescriptor OpenForConsole(const std::string& path) {
  linux_platform::OwnedDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.Valid()) Fail("open console file");
  return file;
}

}  // namespace

ChildStreams::ChildStreams(const RunOptions& options, const Pty& keyboard) {
  stdio_.terminal = options.noControllingTerminal ? -1 : keyboard.Slave();
  linux_platform::OwnedDescriptor& input = childEnds_[0];
  linux_platform::OwnedDescriptor& output = childEnds_[1];
  linux_platform::OwnedDescriptor& errors = childEnds_[2];
  switch (options.input) {
    case InputSource::Keyboard:
      // The slave stays out of childEnds_, so ReleaseChildEnds does not close the keyboard's
      // descriptor.
      stdio_.input = keyboard.Slave();
      break;
    case InputSource::EmptyFile:
      input = OpenEmptyFile();
      stdio_.input = input.Get();
      break;
    case InputSource::IdlePipe:
      MakePipe(input, idleWriter_);
      stdio_.input = input.Get();
      break;
    case InputSource::DevNull:
      input = OpenDevNull();
      stdio_.input = input.Get();
      break;
    case InputSource::LinePipe: {
      // Closes at the end of this block, so the child reads one newline and then end-of-file.
      linux_platform::OwnedDescriptor writer;
      MakePipe(input, writer);
      if (::write(writer.Get(), "\n", 1) != 1) Fail("write");
      stdio_.input = input.Get();
      break;
    }
    case InputSource::Closed:
      // The number stays -1, which leaves the stream closed in the child.
      break;
  }
  switch (options.console) {
    case ConsoleSink::Pipe:
      MakePipe(output_, output);
      // Each end of a pipe has its own flags, so the child's writing end stays blocking.
      SetNonBlocking(output_.Get());
      stdio_.output = output.Get();
      break;
    case ConsoleSink::Screen:
      stdio_.output = keyboard.Slave();
      break;
    case ConsoleSink::File:
      output = OpenForConsole(options.consoleFile);
      stdio_.output = output.Get();
      break;
    case ConsoleSink::DevFull:
      output = OpenForConsole("/dev/full");
      stdio_.output = output.Get();
      break;
    case ConsoleSink::Closed:
      break;
    case ConsoleSink::BrokenPipe: {
      // With no reader left, a write by the child raises SIGPIPE, or fails with EPIPE if that is
      // ignored.
      linux_platform::OwnedDescriptor reader;
      MakePipe(reader, output);
      stdio_.output = output.Get();
      break;  // the reader closes here
    }
    case ConsoleSink::FullPipe:
      // Held open but unread, the reader makes the child's writes block instead of breaking the
      // pipe.
      MakeFullPipe(unread_[0], output, 0);
      stdio_.output = output.Get();
      break;
  }
  // The first of these three options that is set wins; with none, standard error gets a pipe.
  if (options.errorsToKeyboard) {
    stdio_.errors = keyboard.Slave();
    return;
  }
  if (options.errorsToTerminal) {
    errorTerminal_.emplace();
    errorTerminal_->MakeRaw();
    winsize size{};
    size.ws_col = 160;
    size.ws_row = 24;
    // A size set on the master is also what the child reads from the slave.
    if (ioctl(errorTerminal_->Master(), TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
    stdio_.errors = errorTerminal_->Slave();
    return;
  }
  if (options.errorsRoom) {
    MakeFullPipe(unread_[1], errors, *options.errorsRoom);
    stdio_.errors = errors.Get();
    return;
  }
  MakePipe(errors_, errors);
  SetNonBlocking(errors_.Get());
  stdio_.errors = errors.Get();
}

// Call it only after the child is spawned: the numbers in stdio_ that came from childEnds_ are
// stale afterwards.
void ChildStreams::ReleaseChildEnds() {
  for (linux_platform::OwnedDescriptor& end : childEnds_) end.Reset();
}

}  // namespace zorvek::vcalc
