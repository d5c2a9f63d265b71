#include "serial/SerialLink.h"

#include <array>
#include <string>

#include "base/NumberedError.h"
#include "serial/LinkSettings.h"

namespace zorvek {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;


constexpr milliseconds StallLimit{2000};
constexpr microseconds DrainPoll{1000};
constexpr long BitsPerCharacter = 10;  // start, eight data, stop
constexpr int SupportedSpeeds[] = {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200};

bool SupportedSpeed(int bitsPerSecond) {
  for (int speed : SupportedSpeeds) {
    if (speed == bitsPerSecond) return true;
  }
  return false;
}

// This platform drives every port as 8N1 with no handshake lines.
void CheckAgainstHardware(const LinkSettings& settings) {
  if (!SupportedSpeed(settings.bitsPerSecond)) throw NumberedError(error::BadPortSettings);
  if (settings.parity != 'N' || settings.dataBits != 8 || settings.stopBits != "1") {
    throw NumberedError(error::BadPortSettings);
  }
  if (settings.carrierTimeout != 0 || settings.clearToSendTimeout != 0 ||
      settings.dataSetReadyTimeout != 0) {
    throw NumberedError(error::BadPortSettings);
  }
}

int OpenFaultNumber(SerialOpenFault fault) {
  switch (fault) {
    case SerialOpenFault::NoAccess:
      return error::PermissionDenied;
    case SerialOpenFault::Busy:
      return error::PortInUse;
    default:
      return error::DeviceUnavailable;
  }
}

microseconds LineTime(std::size_t bytes, int bitsPerSecond) {
  return microseconds(static_cast<long>(bytes) * BitsPerCharacter * 1'000'000 / bitsPerSecond);
}

}  // namespace

void SerialLink::OpenSerialLink(std::string_view portSpec) {
  const LinkSettings settings = ParsePortSpec(portSpec);
  if (device_) throw NumberedError(error::PortInUse);
  CheckAgainstHardware(settings);
  SerialOpenResult opened = platform_.OpenSerialDevice(settings.port, settings.bitsPerSecond);
  devicePath_ = std::move(opened.path);
  if (!opened.device) throw NumberedError(OpenFaultNumber(opened.fault));
  device_ = std::move(opened.device);
  bitsPerSecond_ = settings.bitsPerSecond;
}

void SerialLink::WriteSerialLine(std::string_view text) {
  // The line goes to the device in one write where it fits, so that it
  // leaves without a gap between its body and its carriage return.
  std::array<char, 32> buffer;
  if (text.size() < buffer.size()) {
    text.copy(buffer.data(), text.size());
    buffer[text.size()] = '\r';
    WriteAll({buffer.data(), text.size() + 1});
  } else {
    WriteAll(std::string(text) + '\r');
  }
}

void SerialLink::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const SerialWriteResult result = device_->Write(bytes);
    bytes.remove_prefix(result.written);
    if (result.status == SerialWriteStatus::Gone) throw NumberedError(error::DeviceIoError);
    if (result.written == 0 && !device_->WaitWritable(StallLimit)) {
      throw NumberedError(error::DeviceTimeout);
    }
  }
}

void SerialLink::CloseSerialLink() noexcept {
  if (!device_) return;
  Drain();
  device_->Release();
  device_.reset();
}

void SerialLink::Drain() noexcept {
  // Bounded by the queued bytes' own line time, plus a second of grace, so
  // a dead adapter cannot hold the close for ever.
  const microseconds bound = LineTime(device_->QueuedOutputBytes(), bitsPerSecond_) +
                             std::chrono::seconds(1);
  microseconds waited{0};
  while (waited < bound && device_->QueuedOutputBytes() > 0) {
    platform_.Pause(DrainPoll);
    waited += DrainPoll;
  }
  // The adapter's own buffer and the last stop bit.
  platform_.Pause(LineTime(2, bitsPerSecond_));
}

}  // namespace zorvek
