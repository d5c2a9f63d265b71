// The run from the program's entry to its exit status: storage kept back
// for the trap, the sequence inside the one trap, and EndRun.
#pragma once

#include <span>

#include "platform/Platform.h"

namespace zorvek {

// Storage kept back for the moment the heap runs out. While it lives, an
// allocation that finds no storage gives the reserve back and fails with
// std::bad_alloc, so that the exception itself and the trap's texts still
// find room: where the runtime could not take its own emergency store at
// start, std::bad_alloc would otherwise end the process in std::terminate.
// Made first of all, before anything is taken over.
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

// One whole run, from the program's arguments (its name first) to its exit
// status. The words are taken from them inside the trap, so that no
// storage for them is error 7 too.
int RunZorvek(Platform& platform, std::span<char* const> arguments);

// The run's ending when not even the storage kept back for the trap could
// be had: error 7, before anything is taken over.
int EndWithoutStorage(Platform& platform);

}  // namespace zorvek
