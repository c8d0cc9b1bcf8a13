#include "control/control_reader.h"

#include <cstdio>

#include "console/screen.h"
#include "formats/integer_scan.h"

namespace korvan {

namespace {

constexpr std::size_t RUN_NUMBER_VALUE = 0;
constexpr std::size_t REPLICATIONS_VALUE = 5;
constexpr std::size_t START_STRATEGY_VALUE = 6;
constexpr std::size_t COLOR_VALUE = 11;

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
  // The numbers as written, for the range check: 65537 must not pass as the 1 that 16 bits keep.
  raw_values_.assign(raw, raw + parsed);
  return parsed;
}

bool ControlFileReader::written_run_number_is_zero() const {
  return raw_values_.empty() || raw_values_[RUN_NUMBER_VALUE] == 0;
}

bool ControlFileReader::values_in_range() {
  const std::string run = "Run " + std::to_string(raw_values_[RUN_NUMBER_VALUE]) + ": ";
  for (std::size_t i = 0; i < raw_values_.size(); ++i) {  // a twelve-value line keeps its 13th
    const RunValueRange& range = RUN_VALUE_RANGES[i];
    const long value = raw_values_[i];
    const std::string written = std::to_string(value);
    if (value < range.lowest || value > range.highest) {
      const std::string outside =
          " is outside " + std::to_string(range.lowest) + " to " + std::to_string(range.highest) + ".";
      error_detail_ = i == RUN_NUMBER_VALUE ? "Run number " + written + outside
                                            : run + range.name + " " + written + outside;
      return false;
    }
    if (i == COLOR_VALUE && !usable_color(value)) {
      error_detail_ = run + "colour " + written + " is a multiple of 17 (text and background alike).";
      return false;
    }
  }
  if (raw_values_.size() > START_STRATEGY_VALUE && raw_values_[START_STRATEGY_VALUE] == START_FROM_FILE &&
      raw_values_[REPLICATIONS_VALUE] != 1) {
    error_detail_ = run + "replications " + std::to_string(raw_values_[REPLICATIONS_VALUE]) +
                    " with start strategy " + std::to_string(START_FROM_FILE) + ", which takes exactly 1.";
    return false;
  }
  return true;
}

bool ControlFileReader::check_first_run() {
  error_detail_.clear();
  std::string title;
  std::string values;
  if (!read_line(title) || !read_line(values)) return false;
  RunControl first;
  if (parse_values(values, first) < RUN_VALUE_COUNT || written_run_number_is_zero()) return false;
  if (!values_in_range()) return false;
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
  if (written_run_number_is_zero()) return RunReadResult::BATCH_END;
  if (parsed < RUN_VALUE_COUNT - 1) return RunReadResult::READ_ERROR;
  // The run's colour is the screen's at once, even for a run refused below, unless it is no
  // colour a screen could be painted in.
  if (usable_color(raw_values_[COLOR_VALUE])) screen_color = run.color;
  if (!values_in_range()) return RunReadResult::READ_ERROR;
  run.title = title;
  return RunReadResult::RUN_READ;
}

}  // namespace korvan
