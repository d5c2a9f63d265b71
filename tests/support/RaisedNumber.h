#pragma once

#include <functional>

#include "base/NumberedError.h"

namespace zorvek::test_support {

// The number of the error a step raises, or 0 when it raises none.
inline int RaisedNumber(const std::function<void()>& step) {
  try {
    step();
  } catch (const NumberedError& e) {
    return e.Number();
  }
  return 0;
}

}  // namespace zorvek::test_support
