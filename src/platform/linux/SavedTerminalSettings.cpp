#include "platform/linux/SavedTerminalSettings.h"

#include <atomic>

namespace zorvek::linux_platform {
namespace {

// The keyboard and a port, with room to spare; fixed, so that a signal
// handler can walk it without locks or allocation.
constexpr int SlotCount = 4;

struct Slot {
  std::atomic<int> fd{-1};
  termios settings{};
};

Slot slots[SlotCount];

// A slot's settings are written before its descriptor is published, and a
// handler reads the settings only after it has seen the descriptor.
int Register(int fd, const termios& settings) noexcept {
  for (int i = 0; i < SlotCount; ++i) {
    int expected = -1;
    // -2 reserves the slot while its settings are filled in.
    if (slots[i].fd.compare_exchange_strong(expected, -2)) {
      slots[i].settings = settings;
      slots[i].fd.store(fd, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

}  // namespace

SavedTerminalSettings::SavedTerminalSettings(int fd) noexcept : fd_(fd) {
  if (tcgetattr(fd, &settings_) != 0) return;
  slot_ = Register(fd, settings_);
}

void SavedTerminalSettings::Restore() noexcept {
  if (slot_ < 0) return;
  (void)tcsetattr(fd_, TCSANOW, &settings_);
  slots[slot_].fd.store(-1, std::memory_order_release);
  slot_ = -1;
}

void RestoreSavedTerminals() noexcept {
  for (Slot& slot : slots) {
    const int fd = slot.fd.load(std::memory_order_acquire);
    if (fd >= 0) (void)tcsetattr(fd, TCSANOW, &slot.settings);
  }
}

}  // namespace zorvek::linux_platform
