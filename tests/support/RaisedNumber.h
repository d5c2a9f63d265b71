#pragma once

#include <functional>
#include <string>
#include <utility>

#include "base/NumberedError.h"

namespace zorvek::test_support {

// The number and the detail of the error a step raises; 0 and nothing when
// it raises none.
inline std::pair<int, std::string> RaisedError(const std::function<void()>& step) {
  try {
    step();
  } catch (const NumberedError& e) {
    return {e.Number(), std::string(e.Detail())};
  }
  return {0, {}};
}

// The number alone.
inline int RaisedNumber(const std::function<void()>& step) { return RaisedError(step).first; }

}  // namespace zorvek::test_support
