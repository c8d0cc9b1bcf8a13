#include "formats/initial_solution_file.h"

#include <limits>

#include "formats/integer_scan.h"
#include "formats/file_names.h"

namespace korvan {

std::string initial_solution_file_name(int run_number) { return "clusinit." + two_digits(run_number); }

std::string initial_solution_text(const std::vector<InitialSolutionEntry>& entries) {
  std::string text;
  for (const InitialSolutionEntry& entry : entries) {
    text += std::to_string(entry.respondent_number);
    for (std::int16_t group : entry.groups) text += ' ' + std::to_string(group);
    text += "\r\n";
  }
  return text;
}

bool InitialSolutionFile::open(int run_number) {
  file_.close();
  file_.clear();
  file_.open(initial_solution_file_name(run_number), std::ios::binary);
  if (!file_.is_open()) return false;
  read_from(file_);
  return true;
}

std::optional<std::int32_t> InitialSolutionReader::next_respondent_number() {
  bool out_of_range = false;
  const auto number = next(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), out_of_range);
  if (!number) return std::nullopt;
  return static_cast<std::int32_t>(*number);
}

GroupWord InitialSolutionReader::next_group(std::int16_t& group) {
  bool out_of_range = false;
  const auto number = next(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), out_of_range);
  if (number) {
    group = static_cast<std::int16_t>(*number);
    return GroupWord::GROUP;
  }
  return out_of_range ? GroupWord::OUT_OF_RANGE : GroupWord::UNREADABLE;
}

std::optional<long> InitialSolutionReader::next(long low, long high, bool& out_of_range) {
  out_of_range = false;
  if (!in_) return std::nullopt;
  // A failed read (a folder in the file's place) ends the file.
  char c = 0;
  bool more = static_cast<bool>(in_->get(c));
  while (more && is_blank_or_line_end(c)) more = static_cast<bool>(in_->get(c));
  // The whole word: a number with many leading zeros is still one number, and a longer word is
  // never taken for two.
  std::string word;
  while (more && !is_blank_or_line_end(c)) {
    word.push_back(c);
    more = static_cast<bool>(in_->get(c));
  }
  std::size_t pos = 0;
  const auto value = scan_integer(word, pos);
  if (!value || pos != word.size()) return std::nullopt;
  if (*value < low || *value > high) {
    out_of_range = true;
    return std::nullopt;
  }
  return value;
}

}  // namespace korvan
