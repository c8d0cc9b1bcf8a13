/*
 * Writes and reads the a priori start file as whitespace-separated integers. The caller reads one
 * respondent number and then that respondent's groups, in order. Both readers go through next,
 * which takes one whole word and checks it against the width of the target type.
 */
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
  file_ = open_owned_file(initial_solution_file_name(run_number), "rb");
  return file_ != nullptr;
}

std::optional<std::int32_t> InitialSolutionFile::next_respondent_number() {
  bool out_of_range = false;
  // The out-of-range flag is ignored here, so a respondent number beyond 32 bits gives nothing,
  // just as the end of the file does.
  const auto number = next(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), out_of_range);
  if (!number) return std::nullopt;
  return static_cast<std::int32_t>(*number);
}

GroupWord InitialSolutionFile::next_group(std::int16_t& group) {
  bool out_of_range = false;
  const auto number = next(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), out_of_range);
  if (number) {
    group = static_cast<std::int16_t>(*number);
    return GroupWord::GROUP;
  }
  return out_of_range ? GroupWord::OUT_OF_RANGE : GroupWord::UNREADABLE;
}

std::optional<long> InitialSolutionFile::next(long low, long high, bool& out_of_range) {
  out_of_range = false;
  if (!file_) return std::nullopt;
  int c = std::fgetc(file_.get());
  while (c != EOF && is_blank_or_line_end(static_cast<char>(c))) c = std::fgetc(file_.get());
  // The whole word: a number with many leading zeros is still one number, and a longer word is
  // never taken for two.
  std::string word;
  // At the end of the file the word stays empty, scan_integer fails on it, and the caller gets
  // nothing (UNREADABLE for a group).
  while (c != EOF && !is_blank_or_line_end(static_cast<char>(c))) {
    word.push_back(static_cast<char>(c));
    c = std::fgetc(file_.get());
  }
  std::size_t pos = 0;
  const auto value = scan_integer(word, pos);
  // "12x" scans as 12 but stops at position 2 of 3, so the whole word is refused.
  if (!value || pos != word.size()) return std::nullopt;
  // Magnitudes clamped by scan_integer always fall outside these bounds. For example, "70000" read
  // as a group is OUT_OF_RANGE.
  if (*value < low || *value > high) {
    out_of_range = true;
    return std::nullopt;
  }
  return value;
}

}  // namespace korvan
