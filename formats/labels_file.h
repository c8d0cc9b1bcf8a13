// The labels file "labels.%02d": one text line per variable, variable 1 first.
#pragma once

#include <array>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

constexpr int MAX_LABELS = 300;
constexpr int LABEL_WIDTH = 30;
// A line longer than this is taken as several lines.
constexpr int LABEL_LINE_LENGTH = 79;

using LabelTable = std::array<std::string, MAX_LABELS>;

// The labels of a labels file's bytes, as the engine reads them: a line feed ends a line, one
// carriage return before it is dropped, a line of more than 79 characters gives several, a last
// line without a line end counts when it holds anything; at most MAX_LABELS, each cut to
// LABEL_WIDTH characters. Reads no further than the last label it keeps.
std::vector<std::string> parse_labels(std::istream& in);
std::vector<std::string> parse_labels(std::string_view text);

// Number of label lines (0 to 300), or -1 when the labels file cannot be opened.
int count_labels(int run_number);
// Fills the table (each label cut to 30 characters); returns the number of labels read, 0 when
// the file cannot be opened.
int read_labels(int run_number, LabelTable& table);

// The file of these labels: one line each, ended by carriage return and line feed, nothing
// after the last.
std::string labels_file_text(const std::vector<std::string>& labels);

}  // namespace korvan
