// The figures of each run, as a table for people and a CSV file for tools.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "LineStatistics.h"

namespace zorvek::bench {

struct ReportRow {
  std::string load;  // "idle" or "busy"
  std::string sched;  // the tool's: "other" or "fifoN"
  int speed = 0;
  LineFigures figures;
  double cpuUsPerLine = 0;
  double cpuPercent = 0;  // of one core over the whole run
  double wallSeconds = 0;
  double stopMs = 0;
  bool exitedCleanly = false;
};

void PrintTable(std::ostream& out, const std::vector<ReportRow>& rows);
void DumpLines(std::ostream& out, const std::vector<StampedLine>& lines);
void WriteCsv(std::ostream& out, const std::vector<ReportRow>& rows);

}  // namespace zorvek::bench
