/*
 * Keeps a table of terminal settings and files that a signal handler can give back at any moment.
 * A slot goes from Free to Filling when reserved, then to Armed for a terminal or PassedOver for a
 * file, and returns to Free on Withdraw. Owners change contents only while the slot is not Armed;
 * the release store that arms it pairs with the acquire load in GiveBackEverythingHeld, so the
 * handler sees them complete.
 */
#include "platform/linux/EmergencyGiveBack.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace zorvek::linux_platform {
namespace {

// A handler acts on an Armed slot only: one whose contents are written.
enum State : int { Free, Filling, Armed, PassedOver };

struct Slot {
  std::atomic<int> state{Free};
  int fd = -1;  // a terminal's; -1 for a file
  termios settings{};
  std::array<char, PATH_MAX> path{};
  bool identified = false;  // then only the file of this device and inode
  dev_t device = 0;
  ino_t inode = 0;
};

// An atomic built on a lock could hang the handler if the signal interrupted the thread holding
// that lock.
static_assert(std::atomic<int>::is_always_lock_free);

// The keyboard, two ports' terminals and their lock files, with room to spare.
constexpr int SlotCount = 10;
Slot slots[SlotCount];

int Reserve() noexcept {
  for (int i = 0; i < SlotCount; ++i) {
    int expected = Free;
    // Claims the slot in one step, so two threads cannot both get it.
    if (slots[i].state.compare_exchange_strong(expected, Filling)) return i;
  }
  return -1;
}

void RemoveFile(const Slot& slot) noexcept {
  struct stat file {};
  // lstat looks at the path itself, so a symbolic link put there does not pass for the file it
  // points to.
  if (slot.identified &&
      (lstat(slot.path.data(), &file) != 0 || file.st_dev != slot.device || file.st_ino != slot.inode)) {
    return;
  }
  unlink(slot.path.data());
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

EmergencyGiveBack::EmergencyGiveBack(int fd, const termios& settings) noexcept : slot_(Reserve()) {
  if (slot_ < 0) return;
  slots[slot_].fd = fd;
  slots[slot_].settings = settings;
  slots[slot_].state.store(Armed, std::memory_order_release);
}

EmergencyGiveBack::EmergencyGiveBack(std::string_view path) noexcept {
  // Leaves room for the terminating null: with a PATH_MAX of 4096, a path of 4095 bytes fits and
  // one of 4096 stays off the table.
  if (path.size() >= PATH_MAX) return;
  slot_ = Reserve();
  if (slot_ < 0) return;
  slots[slot_].fd = -1;
  // Slots are reused, and a flag left from an earlier file would make RemoveFile compare against
  // that file's device and inode.
  slots[slot_].identified = false;
  path.copy(slots[slot_].path.data(), path.size());
  slots[slot_].path[path.size()] = '\0';
  slots[slot_].state.store(PassedOver, std::memory_order_release);
}

EmergencyGiveBack::EmergencyGiveBack(EmergencyGiveBack&& other) noexcept : slot_(other.slot_) {
  // The moved-from object's destructor then does nothing, so the slot is freed once, by its new
  // owner.
  other.slot_ = -1;
}

void EmergencyGiveBack::PassOver(bool passed) noexcept {
  if (slot_ >= 0) slots[slot_].state.store(passed ? PassedOver : Armed, std::memory_order_release);
}

void EmergencyGiveBack::ChangeSettings(const termios& settings) noexcept {
  // Refused while Armed, since a handler could otherwise read half-written settings.
  if (slot_ >= 0 && slots[slot_].state.load() == PassedOver) slots[slot_].settings = settings;
}

void EmergencyGiveBack::OnlyWhileItIs(const struct stat& made) noexcept {
  if (slot_ < 0 || slots[slot_].state.load() != PassedOver) return;
  slots[slot_].device = made.st_dev;
  slots[slot_].inode = made.st_ino;
  slots[slot_].identified = true;
}

void EmergencyGiveBack::Withdraw() noexcept {
  if (slot_ < 0) return;
  slots[slot_].state.store(Free, std::memory_order_release);
  slot_ = -1;
}

void GiveBackEverythingHeld() noexcept {
  for (const Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == Armed && slot.fd >= 0) (void)ApplyTerminalSettings(slot.fd, slot.settings);
  }
  for (const Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == Armed && slot.fd < 0) RemoveFile(slot);
  }
}

}  // namespace zorvek::linux_platform
