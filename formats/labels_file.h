// The labels file "labels.%02d": one text line per variable, variable 1 first.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace korvan {

constexpr int MAX_LABELS = 300;
constexpr int LABEL_WIDTH = 30;
// A line longer than this is taken as several lines.
constexpr int LABEL_LINE_LENGTH = 79;

using LabelTable = std::array<std::string, MAX_LABELS>;

// Number of label lines (0 to 300), or -1 when the labels file cannot be opened.
int count_labels(int run_number);
// Fills the table (each label cut to 30 characters); returns the number of labels read, 0 when
// the file cannot be opened.
int read_labels(int run_number, LabelTable& table);

// The file of these labels: one line each, ended by carriage return and line feed, nothing
// after the last.
std::string labels_file_text(const std::vector<std::string>& labels);

}  // namespace korvan
