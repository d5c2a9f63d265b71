// What the run says when redirected standard input ended it, or a fault in
// reading it did: a script or a cron job would otherwise see a run that
// sent nothing and exited 0.
#pragma once

#include <string>

#include "run/LineCount.h"
#include "run/SendLoop.h"

namespace zorvek {

// One line for standard error when the input ended the run, naming an
// input that stays open, or when it could not be read, with the cause;
// empty for every other ending.
std::string InputEndingNote(const LoopOutcome& outcome, const LineCount& lines);

}  // namespace zorvek
