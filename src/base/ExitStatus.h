#pragma once

namespace zorvek::exit_status {

inline constexpr int Success = 0;         // lines sent, a key, a stop, help
inline constexpr int NumberedError = 1;   // the trap's line or its default report
inline constexpr int Rejected = 2;        // the command line, with the usage block

}  // namespace zorvek::exit_status
