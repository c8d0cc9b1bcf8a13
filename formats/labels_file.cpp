#include "formats/labels_file.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

#include "formats/byte_stream.h"
#include "formats/file_names.h"

namespace korvan {

namespace {

// Walks the lines as the engine reads them (see parse_labels), one character at a time, so that
// a file of one endless line holds no more than the labels' worth of it in memory.
void for_each_label_line(std::istream& in, const std::function<void(const std::string&)>& take) {
  constexpr std::size_t LONGEST_KEPT = static_cast<std::size_t>(MAX_LABELS) * LABEL_LINE_LENGTH + 1;
  int taken = 0;
  std::string line;
  auto take_physical_line = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = 0;
    do {
      take(line.substr(start, LABEL_LINE_LENGTH));
      ++taken;
      start += LABEL_LINE_LENGTH;
    } while (start < line.size() && taken < MAX_LABELS);
    line.clear();
  };
  // A byte at a time through the stream, which ends (as at the end of the file) where a read
  // fails, as on a folder in the file's place.
  char c;
  while (taken < MAX_LABELS && in.get(c)) {
    if (c == '\n') {
      take_physical_line();
    } else if (line.size() < LONGEST_KEPT) {
      line.push_back(c);
    }
  }
  if (!line.empty() && taken < MAX_LABELS) take_physical_line();
}

// The labels file opened for reading (read only, as the data file: a write-protected labels file
// serves as well); not open when it cannot be opened.
std::ifstream open_labels_file(int run_number) {
  return std::ifstream(labels_file_name(run_number), std::ios::binary);
}

}  // namespace

std::vector<std::string> parse_labels(std::istream& in) {
  std::vector<std::string> labels;
  for_each_label_line(in, [&](const std::string& line) { labels.push_back(line.substr(0, LABEL_WIDTH)); });
  return labels;
}

std::vector<std::string> parse_labels(std::string_view text) {
  ByteStream in(text);
  return parse_labels(in);
}

int count_labels(int run_number) {
  std::ifstream in = open_labels_file(run_number);
  if (!in.is_open()) return -1;
  int count = 0;
  for_each_label_line(in, [&](const std::string&) { ++count; });
  return count;
}

int read_labels(int run_number, LabelTable& table) {
  table.fill(std::string());
  std::ifstream in = open_labels_file(run_number);
  if (!in.is_open()) return 0;
  const std::vector<std::string> labels = parse_labels(in);
  std::copy(labels.begin(), labels.end(), table.begin());
  return static_cast<int>(labels.size());
}

std::string labels_file_text(const std::vector<std::string>& labels) {
  std::string text;
  for (const std::string& label : labels) text += label + "\r\n";
  return text;
}

}  // namespace korvan
