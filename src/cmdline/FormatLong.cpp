#include "cmdline/FormatLong.h"

namespace zorvek {

std::string FormatLong(std::int32_t value) {
  // Widened first so that the magnitude of the most negative value fits.
  const std::int64_t wide = value;
  std::string text(1, wide < 0 ? '-' : ' ');
  text += std::to_string(wide < 0 ? -wide : wide);
  return text;
}

}  // namespace zorvek
