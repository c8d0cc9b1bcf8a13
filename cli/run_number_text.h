// A run number typed on a command line: decimal only, so that "08" is run 8 and not a malformed
// octal number.
#pragma once

#include <charconv>
#include <optional>
#include <string>

#include "formats/run_control.h"

namespace korvan {

inline std::optional<int> run_number_of(const std::string& text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1 || number > MAX_RUNS) return std::nullopt;
  return number;
}

}  // namespace korvan
