#pragma once

#include "base/VisibleText.h"

namespace zorvek::vcalc {

// What arrived, shown the way the tool shows texts from outside.
using zorvek::VisibleText;

}  // namespace zorvek::vcalc
