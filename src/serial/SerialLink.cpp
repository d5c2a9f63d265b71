/*
 * Opens one serial port, sends text lines to it and restores the line settings when another
 * program changes them. The open parses the port text, turns down what the platform cannot drive
 * and puts the device in device_; writing and the settings check use that pointer as it is, so
 * both need an open that succeeded. A refused write and KeepLineSettings share Keep, which words
 * its warning once in the object's life. Closing empties device_, and a new open is possible after
 * that.
 */
#include "serial/SerialLink.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/ErrorTable.h"
#include "base/RunSettings.h"
#include "base/NumberedError.h"
#include "base/VisibleText.h"
#include "serial/LinkSettings.h"

namespace zorvek {
namespace {

constexpr std::chrono::milliseconds StallLimit{2000};
// The longest TimeText and its carriage return.
constexpr std::size_t LongestLine = 9;

std::string PortName(int port) { return "COM" + std::to_string(port); }

// This platform drives every port as 8N1 with no handshake lines.
void CheckAgainstHardware(const LinkSettings& settings) {
  const std::string port = PortName(settings.port);
  if (!IsLineSpeed(settings.speed)) {
    throw NumberedError(error::BadPortSettings, port + ": " + std::to_string(settings.speed) +
                                                    " bit/s is not a speed of this tool (" + LineSpeedsText() + ")");
  }
  if (settings.parity != 'N' || settings.dataBits != 8 || settings.stopBits != "1") {
    throw NumberedError(error::BadPortSettings, port + ": the line runs 8N1 only");
  }
  if (settings.carrierTimeout != 0 || settings.clearToSendTimeout != 0 ||
      settings.dataSetReadyTimeout != 0) {
    throw NumberedError(error::BadPortSettings, port + ": no modem-status line can be waited for");
  }
}

}  // namespace

void SerialLink::OpenSerialLink(std::string_view portSpec) {
  const LinkSettings settings = ParsePortSpec(portSpec);
  // Comes before portName_ and devicePath_ are touched, so the open link keeps its names and the
  // message tells of that link.
  if (device_) throw NumberedError(error::PortInUse, Where() + ": the link is open already");
  CheckAgainstHardware(settings);
  portName_ = PortName(settings.port);
  // Without this, a failed path lookup would be reported with the device of an earlier open.
  devicePath_.clear();
  try {
    devicePath_ = platform_.SerialDevicePath(settings.port);
    device_ = platform_.OpenSerialDevice(devicePath_, settings.speed);
  } catch (const NumberedError& refusal) {
    const int number = refusal.Number();
    const std::string_view reason = refusal.Detail().empty() ? ErrorMessage(number) : refusal.Detail();
    throw NumberedError(number, Where() + ": " + std::string(reason));
  }
}

bool SerialLink::WriteSerialLine(std::string_view text) {
  // The line goes to the device in one write, so that it leaves without a
  // gap between its body and its carriage return.
  std::array<char, LongestLine> buffer;
  // The carriage return needs the ninth place: eight characters pass, nine throw.
  if (text.size() >= buffer.size()) throw std::length_error("serial line longer than a time text");
  text.copy(buffer.data(), text.size());
  buffer[text.size()] = '\r';
  bool lookedAgain = false;
  for (std::string_view bytes(buffer.data(), text.size() + 1); !bytes.empty();) {
    const SerialWriteResult result = device_->Write(bytes);
    // Done before the status is looked at, so that a retry goes on behind the bytes already taken.
    bytes.remove_prefix(result.written);
    // One retry at most, and just when Keep had to set the line back. Its warning waits in
    // warning_ until KeepLineSettings hands it out.
    if (result.status == SerialWriteStatus::Gone) {
      // A discipline another program attached takes no bytes.
      if (!std::exchange(lookedAgain, true) && Keep(warning_) == LineCheck::SetAgain) continue;
      throw NumberedError(error::DeviceIoError,
                          Where() + ": the device went away while a line was being sent (unplugged, or "
                                    "the far end hung up); reconnect it and start again");
    }
    if (result.written != 0) continue;
    // Each wait gets the full limit, so a slow device that still takes bytes does not time out.
    const WaitEnd waited = device_->WaitWritable(StallLimit);
    if (waited == WaitEnd::StopRequest) return false;
    if (waited == WaitEnd::Deadline) {
      throw NumberedError(error::DeviceTimeout,
                          Where() + ": the device took no byte for 2 s (a stuck adapter, or the far end "
                                    "holds the line); unplug and replug it and start again");
    }
  }
  return true;
}

std::string SerialLink::KeepLineSettings() {
  // Emptied as it is read, so a warning left by a refused write is returned once.
  std::string warning = std::exchange(warning_, {});
  (void)Keep(warning);
  return warning;
}

LineCheck SerialLink::Keep(std::string& warning) {
  const LineSettingsCheck check = device_->KeepLineSettings();
  if (check.outcome == LineCheck::AsSet) return check.outcome;
  const std::string what = Where() + ": another program changed the line settings (" + check.changed + ")";
  const std::string who = "fuser -v " + devicePath_ + " shows which programs have it open";
  if (check.outcome == LineCheck::NotSetAgain) {
    throw NumberedError(error::BadPortSettings,
                        what + ", and the device did not take them back; stop that program (" + who + ") and start again");
  }
  if (!std::exchange(warned_, true)) {
    warning += "zorvek: warning: " +
               VisibleText(what + "; set back as the tool set them, for the next line and the rest (" + who + ")") + "\n";
  }
  return check.outcome;
}

std::string SerialLink::Where() const {
  return devicePath_.empty() ? portName_ : portName_ + " is " + devicePath_;
}

void SerialLink::CloseSerialLink() noexcept {
  // Lets the destructor follow an explicit close without releasing the device twice.
  if (!device_) return;
  device_->Release();
  device_.reset();
}

}  // namespace zorvek
