// Storage kept back for the moment the heap runs out.
#pragma once

namespace zorvek {

// While it lives, an allocation that finds no storage gives the reserve
// back and fails with std::bad_alloc, so that the exception itself and the
// trap's texts still find room: where the runtime could not take its own
// emergency store at start, std::bad_alloc would otherwise end the process
// in std::terminate. Made first of all, before anything is taken over.
class StorageReserve {
 public:
  StorageReserve() noexcept;
  ~StorageReserve();
  StorageReserve(const StorageReserve&) = delete;
  StorageReserve& operator=(const StorageReserve&) = delete;

  // False when not even the smallest reserve could be had: then no
  // exception can be thrown either, and the heap is out from the start.
  // True again never, once the reserve has been given back.
  bool Held() const noexcept;
};

}  // namespace zorvek
