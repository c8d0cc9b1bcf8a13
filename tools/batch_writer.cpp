/*
 * Writes a byte string to a file, replacing any earlier content, and builds a new run's control
 * values from the defaults with a given title, respondent count and variable count.
 */
#include "tools/batch_writer.h"

#include <fstream>

#include "formats/control_file.h"

namespace korvan {

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing reports any failed open or write, so false means the file may be missing or partial.
  return static_cast<bool>(out.flush());
}

RunControl default_run(int run_number, const std::string& title, int respondents, int variables) {
  RunControl run = new_run_defaults(static_cast<std::int16_t>(run_number), DEFAULT_SCREEN_COLOR);
  run.title = title;
  run.respondents = static_cast<std::int16_t>(respondents);
  run.variables = static_cast<std::int16_t>(variables);
  return run;
}

}  // namespace korvan
