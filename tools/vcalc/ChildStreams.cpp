#include "ChildStreams.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zorvek::vcalc {

namespace {

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Read end first, non-blocking for the harness.
void MakePipe(UniqueFd& reader, UniqueFd& writer) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) Fail("pipe2");
  reader.Reset(fds[0]);
  writer.Reset(fds[1]);
}

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) Fail("fcntl");
}

UniqueFd OpenEmptyFile() {
  char name[] = "/tmp/zorvek-vcalc-input-XXXXXX";
  UniqueFd file(mkostemp(name, O_CLOEXEC));
  if (!file.Valid()) Fail("mkostemp");
  ::unlink(name);
  return file;
}

UniqueFd OpenDevNull() {
  UniqueFd file(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!file.Valid()) Fail("open /dev/null");
  return file;
}

UniqueFd OpenForConsole(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.Valid()) Fail("open console file");
  return file;
}

}  // namespace

ChildStreams::ChildStreams(const RunOptions& options, const Pty& keyboard) {
  stdio_.terminal = options.noControllingTerminal ? -1 : keyboard.Slave();
  UniqueFd& input = childEnds_[0];
  UniqueFd& output = childEnds_[1];
  UniqueFd& errors = childEnds_[2];
  switch (options.input) {
    case InputSource::Keyboard:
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
    case InputSource::Closed:
      break;
  }
  switch (options.console) {
    case ConsoleSink::Pipe:
      MakePipe(output_, output);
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
      UniqueFd reader;
      MakePipe(reader, output);
      stdio_.output = output.Get();
      break;  // the reader closes here
    }
  }
  if (options.errorsToTerminal) {
    errorTerminal_.emplace();
    errorTerminal_->MakeRaw();
    winsize size{};
    size.ws_col = 160;
    size.ws_row = 24;
    if (ioctl(errorTerminal_->Master(), TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
    stdio_.errors = errorTerminal_->Slave();
    return;
  }
  MakePipe(errors_, errors);
  SetNonBlocking(errors_.Get());
  stdio_.errors = errors.Get();
}

void ChildStreams::ReleaseChildEnds() {
  for (UniqueFd& end : childEnds_) end.Reset();
}

}  // namespace zorvek::vcalc
