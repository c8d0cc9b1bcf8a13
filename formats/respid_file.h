// The respondent identification file "respid.%02d": one line per respondent in data-file order,
// the respondent number ("%6ld ") and its cluster in every solution of the run ("%3d" each, 0 an
// outlier), in increasing number of clusters, lines ended by carriage return and line feed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/file_names.h"

namespace korvan {

struct RespidLine {
  std::int32_t respondent_number = 0;
  std::vector<std::int8_t> clusters;  // one per solution; 0 an outlier

  bool operator==(const RespidLine&) const = default;
};

// One respondent's line, line end included.
std::string respid_line_text(const RespidLine& line);
// The same line added to `text`.
void append_respid_line(std::string& text, std::int32_t respondent_number, std::span<const std::int8_t> clusters);
// The file of these respondents.
std::string respid_file_text(const std::vector<RespidLine>& lines);

// A line that breaks the format; the message names the file and the line.
class RespidFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the file's lines in order, each checked on its own and against the first respondent's:
// only whole numbers, a respondent number within 32 bits, one to nine clusters of 0 to 10 (a run
// makes at most nine solutions), as many on every line, at most MAX_RESPONDENTS respondents.
class RespidLineReader {
 public:
  // `file_name` is the name that messages give.
  explicit RespidLineReader(std::string file_name) : file_name_(std::move(file_name)) {}
  // The respondent of the file's next line (without its line feed; a carriage return before it
  // is dropped); nothing for a blank line. Throws RespidFormatError.
  std::optional<RespidLine> next_line(std::string line);
  // The number of the line read last, counted from 1.
  long line_number() const { return line_number_; }

 private:
  std::string file_name_;
  long line_number_ = 0;
  long first_line_ = 0;  // of the first respondent
  int solutions_ = 0;    // per line, as the first respondent's line has them
  int respondents_ = 0;
};

}  // namespace korvan
