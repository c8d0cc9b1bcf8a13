/*
 * Makes the short ASCII labels the engine keeps, and the full question texts for outputs with
 * room, from a column's variable label or its header name. label_of_name is the common test: a
 * text counts only if, once transliterated, cleaned and cut, it keeps an ASCII letter or digit.
 * column_label and full_column_label apply it to the label first and the name second, so both
 * choose the same source.
 */
#include "survey/column_labels.h"

#include <algorithm>
#include <limits>

#include "survey/ascii_transliteration.h"

namespace korvan {

namespace {
// A text whole, when only whether it holds a letter or digit counts.
constexpr int LABEL_TEXT_TEST_WIDTH = std::numeric_limits<int>::max();
}  // namespace

std::optional<std::string> label_of_name(const std::string& name, int width) {
  std::string label = transliterate_to_ascii(name);
  for (char& c : label) {
    // Control characters become blanks before trimming, so a leading line break is trimmed away
    // with the blanks.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  label.erase(0, label.find_first_not_of(' '));
  // The cut comes after the leading blanks go, and trailing blanks are trimmed after it: "Age
  // group" at width 4 gives "Age".
  label.resize(std::min(label.size(), static_cast<std::size_t>(width)));
  // On an all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so all of it goes.
  label.erase(label.find_last_not_of(' ') + 1);
  // ASCII only, whatever the locale.
  const auto letter_or_digit = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  if (std::none_of(label.begin(), label.end(), letter_or_digit)) return std::nullopt;
  return label;
}

std::string label_from_name(const std::string& name, int variable_number, int width) {
  return label_of_name(name, width).value_or("Variable " + std::to_string(variable_number));
}

std::string column_label(const CsvHeader& header, int column, int variable_number, int width, bool use_names,
                         bool* from_label) {
  const auto at = static_cast<std::size_t>(column);
  if (from_label != nullptr) *from_label = false;
  // A column past the end of details has no label and falls back to its name.
  if (!use_names && at < header.details.size()) {
    if (const auto label = label_of_name(header.details[at].label, width)) {
      if (from_label != nullptr) *from_label = true;
      return *label;
    }
  }
  return label_from_name(header.names[at], variable_number, width);
}

std::string full_question_text(const std::string& text) {
  std::string full = text;
  for (char& c : full) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  full.erase(0, full.find_first_not_of(' '));
  full.erase(full.find_last_not_of(' ') + 1);
  return full;
}

std::string full_column_label(const CsvHeader& header, int column, int variable_number, bool use_names) {
  const auto at = static_cast<std::size_t>(column);
  // Whichever text column_label would take, with the same test for a letter or digit.
  if (!use_names && at < header.details.size() && label_of_name(header.details[at].label, LABEL_TEXT_TEST_WIDTH)) {
    return full_question_text(header.details[at].label);
  }
  if (label_of_name(header.names[at], LABEL_TEXT_TEST_WIDTH)) return full_question_text(header.names[at]);
  return "Variable " + std::to_string(variable_number);
}

}  // namespace korvan
