// The one way a preparation step refuses its input: a message for the user that names the file,
// the line, the column or the value at fault. The command line prints it, the form shows it.
#pragma once

#include <stdexcept>
#include <string>

namespace korvan {

struct PrepError : std::runtime_error {
  explicit PrepError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace korvan
