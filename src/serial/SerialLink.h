// The tool's one path to the calculator.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace zorvek {

class SerialLink {
 public:
  explicit SerialLink(Platform& platform) : platform_(platform) {}
  ~SerialLink() { CloseSerialLink(); }
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Raises 55 (in use), 64 (malformed PortSpec or settings the device
  // refused), 68 (no such port), 70 (no access); the detail names the port,
  // its device and what to do.
  void OpenSerialLink(std::string_view portSpec);
  // Queues a TimeText and a carriage return; false when a stop request came
  // while the device took no byte, the line then cut short. A device that
  // refuses the line has its settings looked at first, and the line goes
  // once more if another program had changed them. Raises 24 (stalled), 57
  // (gone), 64. Throws std::length_error for a text longer than a TimeText.
  bool WriteSerialLine(std::string_view text);
  // The settings as the open set them, set again if another program changed
  // them; raises 64 when they could not be. Done right after each line, it
  // spares the line its cost. Returns the warning, once in a run, that
  // another program changed them; empty when there is none.
  std::string KeepLineSettings();
  // Lets queued bytes leave, then gives the port back. Never raises.
  void CloseSerialLink() noexcept;

  // The device the open found for the port; empty before an open was tried.
  const std::string& DevicePath() const { return devicePath_; }

 private:
  // "COM1 is /dev/ttyUSB0", or "COM1" when no device was named.
  std::string Where() const;
  // Sets the line back where another program changed it, the warning added
  // to `warning` the first time.
  LineCheck Keep(std::string& warning);

  Platform& platform_;
  std::unique_ptr<SerialDevice> device_;
  std::string devicePath_;
  std::string portName_;
  bool warned_ = false;
  // Given at the next look, when a refused write made the look.
  std::string warning_;
};

}  // namespace zorvek
