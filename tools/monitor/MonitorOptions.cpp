/*
 * Turns the words of the command line into a MonitorOptions, reporting a bad one as mode Refused
 * with a reason instead of throwing. ParseMonitorOptions walks the words and TakeValue notes their
 * values in a Scan. Settle then checks numbers and combinations once the words are through, so
 * --baud may stand before --device. Help, version and refusals found on the way return at once,
 * without a look at the words behind them.
 */
#include "MonitorOptions.h"

#include <charconv>

#include "base/RunSettings.h"

namespace zorvek::monitor {
namespace {

// Starts from fresh options, so nothing scanned before --help or --version is carried along.
MonitorOptions Only(MonitorMode mode) {
  MonitorOptions options;
  options.mode = mode;
  return options;
}

MonitorOptions Refuse(std::string why) {
  MonitorOptions refused;
  refused.mode = MonitorMode::Refused;
  refused.refusal = std::move(why);
  return refused;
}

// The whole text must be the number: \"9600x\" stops at the x and gives none, as do an empty text
// and a value too large for the type. from_chars skips no spaces and takes no plus sign, and for
// an unsigned type no minus sign either.
template <typename Number>
std::optional<Number> WholeNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Values stay as text until Settle, so that a refusal can quote what was typed. The flags tell an
// option given with an empty value from one not given.
struct Scan {
  MonitorOptions options;
  bool sawSpeed = false;
  std::string speedText;
  std::string linesText;
  bool sawLines = false;
  bool sawSeparator = false;
};

// The last branch stands for --lines, so the caller must have asked TakesValue first; a name added
// there needs a branch here. A repeated option overwrites the earlier value.
void TakeValue(std::string_view name, std::string_view value, Scan& scan) {
  if (name == "--zorvek") {
    scan.options.zorvek = value;
  } else if (name == "--device") {
    scan.options.device = value;
    scan.options.mode = MonitorMode::Device;
  } else if (name == "--baud") {
    scan.sawSpeed = true;
    scan.speedText = value;
  } else {
    scan.sawLines = true;
    scan.linesText = value;
  }
}

bool TakesValue(std::string_view name) {
  return name == "--zorvek" || name == "--device" || name == "--baud" || name == "--lines";
}

// The checks that need the whole command line.
MonitorOptions Settle(Scan scan) {
  MonitorOptions& options = scan.options;
  const bool device = options.mode == MonitorMode::Device;
  if (!device && (scan.sawSpeed || scan.sawLines)) return Refuse("--baud and --lines go with --device");
  if (!device) return options;
  // The separator alone is enough to refuse, even with no words after it.
  if (scan.sawSeparator || !options.zorvek.empty()) return Refuse("--device listens only; it runs no zorvek");
  if (!scan.sawSpeed) return Refuse("--device needs --baud " + LineSpeedsText());
  const std::optional<int> speed = WholeNumber<int>(scan.speedText);
  if (!speed || !IsLineSpeed(*speed)) return Refuse("--baud must be " + LineSpeedsText() + ", not " + scan.speedText);
  options.speed = *speed;
  if (scan.sawLines) {
    const std::optional<std::size_t> lines = WholeNumber<std::size_t>(scan.linesText);
    // Zero is refused because it asks for no listening at all; leaving --lines out is the way to
    // ask for no limit.
    if (!lines || *lines == 0) return Refuse("--lines must be a whole number above 0, not " + scan.linesText);
    options.lines = lines;
  }
  return options;
}

// As a shell would need it typed again: '/?' is a pattern unquoted.
std::string ShellWord(std::string_view word) {
  // An empty word is not plain: unquoted it would vanish from the command line, so it becomes ''.
  const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                           "0123456789/_.,:=+-") == std::string_view::npos;
  if (plain) return std::string(word);
  std::string quoted = "'";
  // Single quotes cannot hold a single quote, so it closes them, adds an escaped quote and opens
  // them again: it's becomes 'it'\\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// zorvek's own options given to the monitor: the command line they belong
// in, the monitor's options with their values first, then the separator.
MonitorOptions PutAfterSeparator(const std::vector<std::string_view>& words) {
  std::string monitorPart = "zorvek-monitor";
  std::string zorvekPart = " --";
  bool afterSeparator = false;
  // The words \"/? --zorvek ./z\" become \"zorvek-monitor --zorvek ./z -- '/?'\". The first
  // separator is not copied, since zorvekPart already begins with one; the words after it keep
  // their order.
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!afterSeparator && words[i] == "--") {
      afterSeparator = true;
    } else if (!afterSeparator && TakesValue(words[i]) && i + 1 < words.size()) {
      monitorPart.append(" ").append(ShellWord(words[i])).append(" ").append(ShellWord(words[i + 1]));
      ++i;
    } else {
      zorvekPart.append(" ").append(ShellWord(words[i]));
    }
  }
  return Refuse("zorvek's options go after --: " + monitorPart + zorvekPart);
}

}  // namespace

MonitorOptions ParseMonitorOptions(const std::vector<std::string_view>& words) {
  Scan scan;
  std::size_t i = 0;
  for (; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "--") {
      scan.sawSeparator = true;
      ++i;
      break;
    }
    if (word == "--help" || word == "-h") return Only(MonitorMode::Help);
    if (word == "--version") return Only(MonitorMode::Version);
    if (TakesValue(word)) {
      if (i + 1 == words.size()) return Refuse(std::string(word) + " needs a value");
      // The next word is the value whatever it looks like, and the step past it keeps a path such
      // as /dev/ttyS0 from reaching the test for a leading slash below.
      TakeValue(word, words[++i], scan);
      continue;
    }
    if (word.starts_with('/')) {
      if (scan.options.mode == MonitorMode::Device) return Refuse("--device listens only; it runs no zorvek");
      return PutAfterSeparator(words);
    }
    return Refuse("unknown option " + std::string(word));
  }
  // After a separator, i is just past it; without one the loop ran to the end and the list is
  // empty.
  scan.options.zorvekArguments.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  return Settle(std::move(scan));
}

std::string UsageText() {
  return "usage: zorvek-monitor [--zorvek PATH] -- [zorvek arguments...]\n"
         "       zorvek-monitor --device PATH --baud {" + LineSpeedsText("|", "|") + "} [--lines K]\n"
         "       zorvek-monitor --version | --help\n"
         "  --zorvek PATH  run this zorvek against two virtual ports instead of the one\n"
         "                 installed beside it (in a build tree, the one built with it)\n"
         "  --device PATH  listen on a serial device instead, e.g. the far end of a null-modem cable\n"
         "  --baud N       the device's speed in bit/s\n"
         "  --lines K      stop after K lines (default: until Ctrl+C)\n";
}

}  // namespace zorvek::monitor
