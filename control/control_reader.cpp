#include "control/control_reader.h"

#include <cstdio>
#include <limits>

#include "console/screen.h"
#include "control/integer_scan.h"

namespace korvan {

namespace {

struct ValueRange {
  std::size_t index;  // position in the values line
  const char* name;
  long low;
  long high;
};

// The engine's fixed tables and its divisions hold only for these values; every other value
// is run as the file gives it.
constexpr long NO_LIMIT = 1L << 40;
constexpr ValueRange ENGINE_RANGES[] = {
    {1, "respondents", 0, 32000},
    {2, "variables", 0, 300},
    {3, "minimum clusters", 2, 10},
    {4, "maximum clusters", -NO_LIMIT, 10},
    {5, "replications", 1, 10},
    {7, "maximum iterations", 1, NO_LIMIT},
};

std::string describe_range(const ValueRange& range) {
  if (range.low == -NO_LIMIT) return "above " + std::to_string(range.high);
  if (range.high == NO_LIMIT) return "below " + std::to_string(range.low);
  return "outside " + std::to_string(range.low) + " to " + std::to_string(range.high);
}

}  // namespace

ControlFileReader::~ControlFileReader() { close(); }

void ControlFileReader::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool ControlFileReader::open_control_file() {
  close();
  file_ = std::fopen("control.00", "rb");
  return file_ != nullptr;
}

bool ControlFileReader::read_line(std::string& line) {
  line.clear();
  if (!file_) return false;
  int c = std::fgetc(file_);
  if (c == EOF) return false;
  // A line is cut at its first carriage return or line feed and kept to 79 characters; a
  // longer (hand-made) line is still read whole, so its rest is not taken for the next line.
  while (c != EOF && c != '\n') {
    if (line.size() < ENGINE_LINE_LENGTH) line.push_back(static_cast<char>(c));
    c = std::fgetc(file_);
  }
  const std::size_t cr = line.find('\r');
  if (cr != std::string::npos) line.resize(cr);
  return true;
}

int ControlFileReader::parse_values(const std::string& line, RunControl& run) {
  std::size_t pos = 0;
  int parsed = 0;
  long raw[RUN_VALUE_COUNT] = {};
  for (std::int16_t* value : run_values(run)) {
    const auto number = scan_integer(line, pos);
    if (!number) break;
    raw[parsed++] = *number;
    *value = static_cast<std::int16_t>(*number);
  }
  // Keep the unwrapped numbers for the range check: 70000 respondents must not pass as 4464.
  raw_values_.assign(raw, raw + parsed);
  return parsed;
}

bool ControlFileReader::values_in_range(const RunControl& run) {
  for (const ValueRange& range : ENGINE_RANGES) {
    if (range.index >= raw_values_.size()) continue;  // a twelve-value line keeps its 13th
    const long value = raw_values_[range.index];
    if (value < range.low || value > range.high) {
      error_detail_ = "Run " + std::to_string(run.run_number) + ": " + range.name + " " +
                      std::to_string(value) + " is " + describe_range(range) + ".";
      return false;
    }
  }
  // Every value is held in 16 bits: a larger number would be run as another one.
  for (std::size_t index = 0; index < raw_values_.size(); ++index) {
    const long value = raw_values_[index];
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
      error_detail_ = "Run " + std::to_string(raw_values_.front()) + ": " + RUN_VALUE_NAMES[index] + " " +
                      std::to_string(value) + " is outside -32768 to 32767.";
      return false;
    }
  }
  return true;
}

bool ControlFileReader::check_first_run() {
  error_detail_.clear();
  std::string title;
  std::string values;
  if (!read_line(title) || !read_line(values)) return false;
  RunControl first;
  if (parse_values(values, first) < RUN_VALUE_COUNT || first.run_number == 0) return false;
  if (!values_in_range(first)) return false;
  std::rewind(file_);
  return true;
}

RunReadResult ControlFileReader::read_next_run(RunControl& run) {
  error_detail_.clear();
  std::string title;
  std::string values;
  if (!read_line(title) || title.empty()) return RunReadResult::BATCH_END;
  if (!read_line(values) || values.empty()) return RunReadResult::BATCH_END;
  run.run_number = 0;
  const int parsed = parse_values(values, run);
  if (run.run_number == 0) return RunReadResult::BATCH_END;
  if (parsed < RUN_VALUE_COUNT - 1) return RunReadResult::READ_ERROR;
  screen_color = run.color;
  if (!values_in_range(run)) return RunReadResult::READ_ERROR;
  run.title = title;
  return RunReadResult::RUN_READ;
}

}  // namespace korvan
