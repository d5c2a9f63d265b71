// Turns the stored option arguments into run settings, one argument at a
// time; the first unacceptable one ends decoding with its message and the
// usage block, "/?" with the extended help. A lone "/", an overflowing
// value or an unmet type mark raises its numbered error instead.
#pragma once

#include <cstdint>

#include "base/RunSettings.h"
#include "cmdline/CommandLine.h"
#include "cmdline/CommandTail.h"
#include "cmdline/Console.h"

namespace zorvek {

CommandLineOutcome DecodeOptions(const OptionArgs& args, std::int16_t fill, Console& console,
                                 RunSettings& settings);

}  // namespace zorvek
