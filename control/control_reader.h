// The engine's reader of "control.00": it holds the file open for the whole batch and reads the
// runs line by line, in file order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/run_control.h"

namespace korvan {

enum class RunReadResult { RUN_READ, BATCH_END, READ_ERROR };

// The longest title or values line the engine keeps.
constexpr std::size_t ENGINE_LINE_LENGTH = 79;

class ControlFileReader {
 public:
  ControlFileReader() = default;
  ControlFileReader(const ControlFileReader&) = delete;
  ControlFileReader& operator=(const ControlFileReader&) = delete;
  ~ControlFileReader();

  // Opens "control.00" for reading; false when it does not exist or cannot be read.
  bool open_control_file();
  // Reads and checks the first run, then goes back to the beginning of the file.
  bool check_first_run();
  // Fills run with the next run. A values line of twelve numbers keeps the thirteenth value
  // already in run (that of the run before). On RUN_READ, screen_color takes the run's colour.
  RunReadResult read_next_run(RunControl& run);
  // After READ_ERROR: what was wrong, when it was a value that the control values editor
  // would never write; empty otherwise.
  const std::string& error_detail() const { return error_detail_; }
  void close();

 private:
  bool read_line(std::string& line);
  // Parses a values line into run; returns how many numbers were parsed.
  int parse_values(const std::string& line, RunControl& run);
  // Whether the run number of the last values line, as written, is 0 (or missing).
  bool written_run_number_is_zero() const;
  // Checks the last values line's numbers as written against the editor's ranges; on a
  // refusal, error_detail_ names the run and the value.
  bool values_in_range();

  std::FILE* file_ = nullptr;
  std::string error_detail_;
  std::vector<long> raw_values_;  // the last values line's numbers before 16-bit storage
};

}  // namespace korvan
