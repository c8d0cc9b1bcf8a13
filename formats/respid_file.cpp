/*
 * Writes respondent identification lines as right-aligned numbers and reads them back one line at
 * a time, checking each. On the writing side, append_number pads each number and
 * append_respid_line builds one line from it; respid_line_text and respid_file_text wrap that for
 * one line or a whole file. On the reading side, whole_numbers splits a line into numbers and
 * RespidLineReader::next_line checks them. next_line must get the lines in file order, because the
 * first non-blank line fixes how many solutions every later line must hold, and every call, blank
 * lines included, advances the line count used in messages.
 */
#include "formats/respid_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "formats/engine_limits.h"

namespace korvan {

namespace {

// A run of k = 2 to 10 makes at most nine solutions.
constexpr int MOST_SOLUTIONS = MAX_CLUSTERS - 1;

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The line's blank-separated words as whole numbers; nothing when a word is no whole number.
std::optional<std::vector<long long>> whole_numbers(const std::string& line) {
  std::vector<long long> numbers;
  std::size_t pos = 0;
  for (;;) {
    // Spaces and tabs separate words; once only blanks remain, the numbers gathered so far are
    // returned, so a blank line gives an empty list rather than nothing.
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string::npos) return numbers;
    // find_first_of gives npos for the last word, and min turns that into the line's end.
    const std::size_t end = std::min(line.find_first_of(" \t", pos), line.size());
    long long number = 0;
    const char* first = line.data() + pos;
    const char* last = line.data() + end;
    // from_chars takes no leading plus sign, so it is stepped over here; a word that is a lone "+"
    // then leaves an empty range, which from_chars refuses.
    if (*first == '+') ++first;
    const auto [stop, error] = std::from_chars(first, last, number);
    // A word with trailing characters, such as "12a", stops short of `last`, and a number beyond
    // long long gives an error code; either one rejects the whole line.
    if (error != std::errc() || stop != last) return std::nullopt;
    numbers.push_back(number);
    pos = end;
  }
}

}  // namespace

namespace {

// A whole number right-aligned in at least `width` characters, as printf's "%<width>d" writes it.
void append_number(std::string& text, long number, std::size_t width) {
  char digits[24];
  // 24 characters hold every digit and the sign of a long, so to_chars cannot run out of room
  // here.
  const auto written = std::to_chars(digits, digits + sizeof digits, number);
  const auto length = static_cast<std::size_t>(written.ptr - digits);
  // Example: 42 at width 6 gets four spaces before "42"; a number longer than the width is written
  // whole, with no padding.
  if (length < width) text.append(width - length, ' ');
  text.append(digits, length);
}

}  // namespace

void append_respid_line(std::string& text, std::int32_t respondent_number, std::span<const std::int8_t> clusters) {
  append_number(text, respondent_number, 6);
  text += ' ';
  // Each cluster is widened to long and takes three characters, so a line with three solutions
  // reads like "    17   2  3  1".
  for (const std::int8_t cluster : clusters) append_number(text, cluster, 3);
  text += "\r\n";
}

std::string respid_line_text(const RespidLine& line) {
  std::string text;
  append_respid_line(text, line.respondent_number, line.clusters);
  return text;
}

std::string respid_file_text(const std::vector<RespidLine>& lines) {
  std::string text;
  for (const RespidLine& line : lines) text += respid_line_text(line);
  return text;
}

std::optional<RespidLine> RespidLineReader::next_line(std::string line) {
  ++line_number_;
  // Dropping the carriage return lets lines ended by CR LF split into numbers, since whole_numbers
  // treats only spaces and tabs as blanks.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const auto numbers = whole_numbers(line);
  const std::string where = quoted(file_name_) + ", line " + std::to_string(line_number_);
  if (!numbers) throw RespidFormatError(where + ": only whole numbers belong in a respondent identification file.");
  // A blank line is skipped without counting as a respondent, though its line number has already
  // been counted.
  if (numbers->empty()) return std::nullopt;
  // Example: "17 2 3 1" has four numbers, so it holds three solutions.
  const int count = static_cast<int>(numbers->size()) - 1;
  // The first respondent's line sets the number of solutions that every later line must match, and
  // its line number is kept for the mismatch message.
  if (respondents_ == 0) {
    if (count < 1) throw RespidFormatError(where + ": a respondent number without any cluster.");
    if (count > MOST_SOLUTIONS) {
      throw RespidFormatError(where + ": " + std::to_string(count) + " clusters, more solutions than a run makes (at most " +
                              std::to_string(MOST_SOLUTIONS) + ").");
    }
    solutions_ = count;
    first_line_ = line_number_;
  } else if (count != solutions_) {
    throw RespidFormatError(where + ": " + std::to_string(count) + (count == 1 ? " solution" : " solutions") +
                            " where line " + std::to_string(first_line_) + " has " + std::to_string(solutions_) +
                            "; the file is damaged or cut short.");
  }
  // The limit is checked before the count goes up, so the MAX_RESPONDENTS-th respondent is
  // accepted and the next one refused.
  if (respondents_ == MAX_RESPONDENTS) {
    throw RespidFormatError(quoted(file_name_) + " holds more than " + std::to_string(MAX_RESPONDENTS) +
                            " respondents, more than a run has.");
  }
  const long long respondent = numbers->front();
  // The range is checked on the 64-bit value before narrowing, so an out-of-range number is
  // refused instead of being wrapped into 32 bits.
  if (respondent < std::numeric_limits<std::int32_t>::min() || respondent > std::numeric_limits<std::int32_t>::max()) {
    throw RespidFormatError(where + ": " + std::to_string(respondent) + " is no respondent number.");
  }
  RespidLine read;
  read.respondent_number = static_cast<std::int32_t>(respondent);
  for (int s = 0; s < count; ++s) {
    const long long cluster = (*numbers)[static_cast<std::size_t>(s) + 1];
    // Zero is allowed because it marks an outlier; the cluster's range also keeps the narrowing to
    // int8 exact.
    if (cluster < 0 || cluster > MAX_CLUSTERS) {
      throw RespidFormatError(where + ": " + std::to_string(cluster) + " is no cluster number (0 to " +
                              std::to_string(MAX_CLUSTERS) + ").");
    }
    read.clusters.push_back(static_cast<std::int8_t>(cluster));
  }
  ++respondents_;
  return read;
}

}  // namespace korvan
