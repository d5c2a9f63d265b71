/*
 * Copies the process's environment without its two port settings, then appends one setting for
 * each device.
 */
#include "ChildEnvironment.h"

#include <string_view>

extern char** environ;

namespace zorvek::vcalc {

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& devices) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with("ZORVEK_COM1=") || text.starts_with("ZORVEK_COM2=")) continue;
    environment.emplace_back(text);
  }
  for (std::size_t port = 0; port < devices.size(); ++port) {
    // Ports count from 1, so devices[0] becomes ZORVEK_COM1; an empty list leaves both ports
    // unset.
    environment.push_back("ZORVEK_COM" + std::to_string(port + 1) + "=" + devices[port]);
  }
  return environment;
}

}  // namespace zorvek::vcalc
