#include "run/StorageReserve.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace zorvek {
namespace {

// Room for an exception object and the trap's line and explanation; the
// smaller sizes where the heap is short from the start.
constexpr std::size_t ReserveSizes[] = {std::size_t{16} * 1024, std::size_t{4} * 1024, 1024};

void* reserve = nullptr;
std::new_handler previousHandler = nullptr;

// Never a retry: a run that went on with nothing kept back could not report
// the next shortage.
void NoStorage() {
  std::free(std::exchange(reserve, nullptr));
  throw std::bad_alloc();
}

}  // namespace

StorageReserve::StorageReserve() noexcept {
  // Not new (std::nothrow): that throws and catches inside, and a throw
  // with no storage for it ends in std::terminate.
  for (const std::size_t size : ReserveSizes) {
    reserve = std::malloc(size);
    if (reserve != nullptr) break;
  }
  previousHandler = std::set_new_handler(NoStorage);
}

bool StorageReserve::Held() const noexcept { return reserve != nullptr; }

StorageReserve::~StorageReserve() {
  std::set_new_handler(previousHandler);
  std::free(std::exchange(reserve, nullptr));
}

}  // namespace zorvek
