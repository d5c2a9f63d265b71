/*
 * Turns the argument list into a BenchOptions by starting from its defaults and overwriting fields
 * as options are met. The three flags are matched first and take no value; anything else uses up
 * the argument after it as its value. The first argument that cannot be used ends the parse with
 * nullopt, so the caller gets a full set or nothing. A repeated option overrides its earlier
 * value.
 */
#include "BenchOptions.h"

#include <charconv>
#include <string_view>

namespace zorvek::bench {
namespace {

template <typename Number>
bool ParseWhole(std::string_view text, Number& value) {
  // from_chars skips no spaces and stops at the first character that does not fit, so "60x" leaves
  // end short of the text and is refused, as are an empty text and an overflowing number.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseSpeeds(std::string_view text, std::vector<int>& speeds) {
  speeds.clear();
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    int speed = 0;
    if (!ParseWhole(text.substr(0, comma), speed) || speed <= 0) return false;
    speeds.push_back(speed);
    // After "9600," the rest is empty and the loop ends, so a trailing comma passes, while
    // "9600,,1200" fails on its empty piece.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return !speeds.empty();
}

}  // namespace

std::optional<BenchOptions> ParseBenchOptions(const std::vector<std::string>& args) {
  BenchOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--load") {
      options.load = true;
      continue;
    }
    if (arg == "--dump") {
      options.dump = true;
      continue;
    }
    if (arg == "--stderr-terminal") {
      options.stderrTerminal = true;
      continue;
    }
    // An unknown word in last place is refused here too, before its name is looked at.
    if (i + 1 >= args.size()) return std::nullopt;
    const std::string& value = args[++i];
    if (arg == "--lines") {
      if (!ParseWhole(value, options.lines) || options.lines == 0) return std::nullopt;
    } else if (arg == "--speeds") {
      if (!ParseSpeeds(value, options.speeds)) return std::nullopt;
    } else if (arg == "--fifo") {
      // The reader runs one above the tool, so the top priority is not the tool's.
      if (!ParseWhole(value, options.fifoPriority) || options.fifoPriority < 1 || options.fifoPriority > 98) {
        return std::nullopt;
      }
    } else if (arg == "--ports") {
      if (!ParseWhole(value, options.ports) || options.ports == 0) return std::nullopt;
    } else if (arg == "--rounds") {
      if (!ParseWhole(value, options.rounds) || options.rounds == 0) return std::nullopt;
    } else if (arg == "--startups") {
      if (!ParseWhole(value, options.startups) || options.startups == 0) return std::nullopt;
    } else if (arg == "--minimal-sender") {
      options.minimalSender = value;
    } else if (arg == "--csv") {
      options.csvPath = value;
    } else if (arg == "--program") {
      options.program = value;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace zorvek::bench
