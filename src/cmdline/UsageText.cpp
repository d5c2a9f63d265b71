/*
 * Writes the usage block and the help texts to the caller's Console, one line per call, mostly
 * from constant tables. Both help variants share one routine, which puts the usage block between
 * title and details; a flag adds the environment section. Only that section is assembled at run
 * time, from what PortDeviceOf returns.
 */
#include "cmdline/UsageText.h"

#include <string>
#include <string_view>

#include "base/RunSettings.h"

namespace zorvek {

namespace {

// The empty first and last entries set the block apart from the title above it and the details
// below it in the help.
constexpr std::string_view UsageLines[] = {
    "",
    "ZORVEK [/C{1|2}] [/B{1200|2400|9600}] [/N{n}]",
    "  /C        COM Port [1]",
    "  /B        Baud [9600]",
    "  /N        Num. Iterations [1]",
    "  /?        Prints extended help",
    "",
};

constexpr std::string_view TitleLine =
    "ZORVEK V1.0 - Sends current system time in HH.MMSS format via serial port.";

constexpr std::string_view DetailLines[] = {
    "Details:",
    " /Cn    COM 3 and 4 are not available.",
    " /Bn    Baud rates are intentionally fixed to fit the calculator values.",
    "        4800 baud is not available. Use max baud to increase time accuracy.",
    " /Nn    Use -1 to send the data indefintely. Press a key to exit the loop.",
    "",
};

constexpr std::string_view TermsLines[] = {
    "Terms of use and redistribution:",
    "(c) 2026 The ZORVEK developers. Contact: /usr/share/doc/zorvek/README.md",
    "You may modify and redistribute this program; keep this notice intact.",
};

// "  ZORVEK_COM1  the device of COM1, /dev/ttyS0 when not set"
std::string EnvironmentLine(int port) {
  // Taking both name and path from PortDeviceOf keeps the help in step when either changes there.
  const PortDevice device = PortDeviceOf(port);
  std::string line = "  ";
  line += device.variable;
  line += "  the device of COM";
  line += std::to_string(port);
  line += ", ";
  line += device.defaultPath;
  line += " when not set";
  return line;
}

void PrintEnvironment(Console& console) {
  console.WriteConsoleLine("Environment:");
  console.WriteConsoleLine(EnvironmentLine(1));
  console.WriteConsoleLine(EnvironmentLine(2));
  // The variable's name has the same source as the list above, so the example cannot disagree with
  // it.
  std::string example = "  as in: ";
  example += PortDeviceOf(1).variable;
  example += "=/dev/ttyUSB0 zorvek /N-1";
  console.WriteConsoleLine(example);
  console.WriteConsoleLine("");
}

void PrintHelpLines(Console& console, bool withEnvironment) {
  console.WriteConsoleLine(TitleLine);
  PrintUsage(console);
  for (std::string_view line : DetailLines) console.WriteConsoleLine(line);
  // The details and this section each end with an empty line, so the terms stand apart whether or
  // not it is printed.
  if (withEnvironment) PrintEnvironment(console);
  for (std::string_view line : TermsLines) console.WriteConsoleLine(line);
}

}  // namespace

void PrintUsage(Console& console) {
  for (std::string_view line : UsageLines) console.WriteConsoleLine(line);
}

void PrintExtendedHelp(Console& console) { PrintHelpLines(console, false); }

void PrintHelpWithEnvironment(Console& console) { PrintHelpLines(console, true); }

}  // namespace zorvek
