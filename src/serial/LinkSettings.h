// The PortSpec text ("COM1:9600,N,8,1,...") and the line settings read out of it.
#pragma once

#include <string>
#include <string_view>

#include "base/RunSettings.h"

namespace zorvek {

struct LinkSettings {
  int port = 1;             // 1 or 2
  int speed = 9600;
  char parity = 'N';
  int dataBits = 8;
  std::string stopBits = "1";
  bool raw = false;
  int carrierTimeout = 0;
  int clearToSendTimeout = 0;
  int dataSetReadyTimeout = 0;
};

// "COM1:9600,N,8,1,BIN,CD0,CS0,DS0" for the default settings.
std::string BuildPortSpec(const RunSettings& settings);

// Reads a PortSpec text; a malformed one raises error 64.
LinkSettings ParsePortSpec(std::string_view portSpec);

}  // namespace zorvek
