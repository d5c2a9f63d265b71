#include "platform/linux/SavedTerminalSettings.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

namespace zorvek::linux_platform {
namespace {

// The keyboard and a port, with room to spare; fixed, so that a signal
// handler can walk it without locks or allocation.
constexpr int SlotCount = 4;

struct Slot {
  std::atomic<int> fd{-1};
  // The saved settings are on the terminal for now, by Lend.
  std::atomic<bool> lent{false};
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
      slots[i].lent.store(false);
      slots[i].fd.store(fd, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

}  // namespace

int ApplyTerminalSettings(int fd, const termios& settings) noexcept {
  sigset_t stopOnChange;
  sigemptyset(&stopOnChange);
  sigaddset(&stopOnChange, SIGTTOU);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &stopOnChange, &before);
  int result = 0;
  do {
    result = tcsetattr(fd, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return result;
}

SavedTerminalSettings::SavedTerminalSettings(int fd) noexcept : fd_(fd) {
  if (tcgetattr(fd, &settings_) != 0) return;
  slot_ = Register(fd, settings_);
}

void SavedTerminalSettings::Restore() noexcept {
  if (slot_ < 0) return;
  if (!slots[slot_].lent.load()) (void)ApplyTerminalSettings(fd_, settings_);
  slots[slot_].fd.store(-1, std::memory_order_release);
  slot_ = -1;
}

// Put back before marked lent, and marked ours before put on: a fatal
// signal in between then restores once too often, never once too few.
void SavedTerminalSettings::Lend() noexcept {
  if (slot_ < 0 || slots[slot_].lent.load()) return;
  (void)ApplyTerminalSettings(fd_, settings_);
  slots[slot_].lent.store(true);
}

void SavedTerminalSettings::Reclaim(const termios& ours) noexcept {
  if (slot_ < 0) return;
  slots[slot_].lent.store(false);
  (void)ApplyTerminalSettings(fd_, ours);
}

// A fatal signal passes a lent slot by, so its settings may change here.
void SavedTerminalSettings::ReadAgainWhileLent() noexcept {
  if (slot_ < 0 || !slots[slot_].lent.load()) return;
  termios now{};
  if (tcgetattr(fd_, &now) != 0) return;
  settings_ = now;
  slots[slot_].settings = now;
}

bool SavedTerminalSettings::Lent() const noexcept { return slot_ >= 0 && slots[slot_].lent.load(); }

void RestoreSavedTerminals() noexcept {
  for (Slot& slot : slots) {
    const int fd = slot.fd.load(std::memory_order_acquire);
    if (fd >= 0 && !slot.lent.load()) (void)ApplyTerminalSettings(fd, slot.settings);
  }
}

}  // namespace zorvek::linux_platform
