/*
 * Builds the port text from the run settings and parses such a text into line settings. Parsing
 * drops blanks and upper-cases the device and the field list, splits the list at commas and reads
 * it by position: speed, parity, data bits, stop bits, then options in whatever order they come.
 * What does not fit ends in the one error Malformed throws, so no half-filled settings reach the
 * caller.
 */
#include "serial/LinkSettings.h"

#include <vector>

#include "base/RunSettings.h"
#include "base/NumberedError.h"

namespace zorvek {
namespace {



[[noreturn]] void Malformed() { throw NumberedError(error::BadPortSettings); }

// Blanks and tabs are skipped wherever they stand; case does not matter.
std::string Normalized(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    out += UpperCased(c);
  }
  return out;
}

// Begins with one field, so a comma at the end adds an empty one, which Digits or ReadOption then
// refuses.
std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

int Digits(const std::string& text, int maximum) {
  if (text.empty()) Malformed();
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') Malformed();
    value = value * 10 + (c - '0');
    // Checked after each digit, so with a maximum of 65535 the value never passes 655359 and
    // cannot overflow.
    if (value > maximum) Malformed();
  }
  return static_cast<int>(value);
}

void ReadOption(const std::string& option, LinkSettings& settings) {
  if (option == "BIN") {
    settings.raw = true;
  } else if (option.starts_with("CD")) {
    settings.carrierTimeout = Digits(option.substr(2), 65535);
  } else if (option.starts_with("CS")) {
    settings.clearToSendTimeout = Digits(option.substr(2), 65535);
  } else if (option.starts_with("DS")) {
    settings.dataSetReadyTimeout = Digits(option.substr(2), 65535);
  } else {
    Malformed();
  }
}

}  // namespace

std::string BuildPortSpec(const RunSettings& settings) {
  return "COM" + settings.PortDigit + ":" + settings.BaudText + ",N,8,1,BIN,CD0,CS0,DS0";
}

LinkSettings ParsePortSpec(std::string_view portSpec) {
  // Looks at the raw text, so "COM1 :" is refused although blanks after the colon are skipped.
  if (portSpec.size() < 5 || portSpec[4] != ':') Malformed();
  const std::string device = Normalized(portSpec.substr(0, 4));
  if (device != "COM1" && device != "COM2") Malformed();

  LinkSettings settings;
  settings.port = device[3] - '0';
  const std::vector<std::string> fields = Fields(Normalized(portSpec.substr(5)));
  if (fields.size() < 4) Malformed();
  settings.speed = Digits(fields[0], 65535);
  if (fields[1].size() != 1 || std::string_view("NOEMS").find(fields[1][0]) == std::string_view::npos) {
    Malformed();
  }
  settings.parity = fields[1][0];
  settings.dataBits = Digits(fields[2], 8);
  if (settings.dataBits < 5) Malformed();
  if (fields[3] != "1" && fields[3] != "1.5" && fields[3] != "2") Malformed();
  settings.stopBits = fields[3];
  for (std::size_t i = 4; i < fields.size(); ++i) ReadOption(fields[i], settings);
  return settings;
}

}  // namespace zorvek
