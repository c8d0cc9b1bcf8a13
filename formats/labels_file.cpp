#include "formats/labels_file.h"

#include <cstdio>
#include <functional>
#include <vector>

#include "output/owned_file.h"
#include "formats/file_names.h"

namespace korvan {

namespace {

// Walks the file's lines as the engine reads them: a line end is a line feed, with or without
// a carriage return before it; a line of more than 79 characters gives several lines; a last
// line without a line end counts when it holds anything. Stops after MAX_LABELS lines.
// Returns false when the file cannot be opened.
bool for_each_label_line(int run_number, const std::function<void(const std::string&)>& take) {
  // Read only, as the data file: a write-protected labels file serves as well.
  const OwnedFile file = open_owned_file(labels_file_name(run_number), "rb");
  if (!file) return false;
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
  int c;
  while (taken < MAX_LABELS && (c = std::fgetc(file.get())) != EOF) {
    if (c == '\n') {
      take_physical_line();
    } else if (line.size() < LONGEST_KEPT) {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty() && taken < MAX_LABELS) take_physical_line();
  return true;
}

}  // namespace

int count_labels(int run_number) {
  int count = 0;
  if (!for_each_label_line(run_number, [&](const std::string&) { ++count; })) return -1;
  return count;
}

int read_labels(int run_number, LabelTable& table) {
  table.fill(std::string());
  int count = 0;
  for_each_label_line(run_number, [&](const std::string& line) {
    table[static_cast<std::size_t>(count++)] = line.substr(0, LABEL_WIDTH);
  });
  return count;
}

std::string labels_file_text(const std::vector<std::string>& labels) {
  std::string text;
  for (const std::string& label : labels) text += label + "\r\n";
  return text;
}

}  // namespace korvan
