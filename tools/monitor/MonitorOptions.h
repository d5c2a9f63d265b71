#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::monitor {

enum class MonitorMode { VirtualPorts, Device, Help, Version, Refused };

struct MonitorOptions {
  MonitorMode mode = MonitorMode::VirtualPorts;
  std::string zorvek;  // empty: the zorvek built alongside
  std::vector<std::string> zorvekArguments;
  std::string device;
  int speed = 0;
  std::optional<std::size_t> lines;  // none: until interrupted
  std::string refusal;               // why, for MonitorMode::Refused
};

// The words after the program name.
MonitorOptions ParseMonitorOptions(const std::vector<std::string_view>& words);

std::string UsageText();

}  // namespace zorvek::monitor
