// The one way clustab and clusprof refuse their input: a message for the user that names the
// file, the line or the value at fault. The command lines print it, the forms show it.
#pragma once

#include <stdexcept>
#include <string>

namespace korvan {

struct AnalysisError : std::runtime_error {
  explicit AnalysisError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace korvan
