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

// A list separated by commas, each item read by `parse`; false on an empty
// list or an item it refuses.
template <typename Item, typename Parse>
bool ParseList(std::string_view text, std::vector<Item>& items, Parse parse) {
  items.clear();
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    Item item{};
    if (!parse(text.substr(0, comma), item)) return false;
    items.push_back(item);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return !items.empty();
}

template <typename Number>
bool ParsePositive(std::string_view text, Number& value) {
  return ParseWhole(text, value) && value > 0;
}

bool ParsePolicy(std::string_view text, int& priority) {
  if (text == "other") {
    priority = 0;
  } else if (text == "fifo") {
    priority = UnitFifoPriority;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::optional<BenchOptions> ParseBenchOptions(const std::vector<std::string>& args) {
  BenchOptions options;
  bool policyGiven = false;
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
    if (i + 1 >= args.size()) return std::nullopt;
    const std::string& value = args[++i];
    if (arg == "--lines") {
      if (!ParseWhole(value, options.lines) || options.lines == 0) return std::nullopt;
    } else if (arg == "--speeds") {
      if (!ParseList(value, options.speeds, ParsePositive<int>)) return std::nullopt;
    } else if (arg == "--fifo") {
      // The reader runs one above the tool, so the top priority is not the tool's.
      if (!ParseWhole(value, options.fifoPriority) || options.fifoPriority < 1 || options.fifoPriority > 98) {
        return std::nullopt;
      }
    } else if (arg == "--ports") {
      if (!ParseList(value, options.ports, ParsePositive<std::size_t>)) return std::nullopt;
    } else if (arg == "--policy") {
      if (!ParseList(value, options.policies, ParsePolicy)) return std::nullopt;
      policyGiven = true;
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
  // A single port's run takes --fifo; --policy belongs to the many-port runs.
  if (options.ports.empty() ? policyGiven : options.fifoPriority > 0) return std::nullopt;
  return options;
}

}  // namespace zorvek::bench
