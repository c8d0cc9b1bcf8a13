/*
 * Parses cell text with std::from_chars after trimming spaces and tabs and dropping one leading
 * plus sign, which from_chars would refuse. A parse counts only when the whole trimmed text is
 * consumed. exact_number_text goes the other way and prints a double for a CSV cell or a message.
 */
#include "survey/survey_values.h"

#include <charconv>
#include <cmath>
#include <string>

namespace korvan {

namespace {

// Only spaces and tabs count as blanks. Text made only of blanks becomes empty, which both parsers
// refuse.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// from_chars takes a minus sign but no plus sign.
std::string_view without_plus(std::string_view text) {
  // "+-5" keeps its plus, as does a lone "+", so from_chars then fails on either.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<std::int32_t> parse_respondent_number(std::string_view text) {
  text = without_plus(trimmed(text));
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The full-consumption check refuses "12.0" and "12x". A number outside the 32-bit range fails
  // with result_out_of_range.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::optional<double> parse_survey_value(std::string_view text, char delimiter) {
  text = without_plus(trimmed(text));
  std::string with_point;
  // The comma is swapped only when the text holds no point, so "1.234,5" is left to fail. A second
  // comma, as in "1,2,3", gives no number.
  if (delimiter == ';' && text.find(',') != std::string_view::npos && text.find('.') == std::string_view::npos) {
    with_point.assign(text);
    const auto comma = with_point.find(',');
    if (with_point.find(',', comma + 1) != std::string::npos) return std::nullopt;
    with_point[comma] = '.';
    text = with_point;
  }
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // isfinite refuses "inf" and "nan", which from_chars accepts in general format.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string exact_number_text(double value) {
  char text[400];
  constexpr double WHOLE_LIMIT = 9007199254740992.0;  // 2^53: every whole number below is exact
  if (value == 0.0) return "0";  // -0 too
  // Whole numbers up to 2^53 are printed fixed, so 100000 gives "100000". 0.5 and 1e20 take the
  // shortest round-trip form, which may use an exponent.
  const bool whole = std::isfinite(value) && std::fabs(value) <= WHOLE_LIMIT && std::trunc(value) == value;
  const auto result = whole ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                            : std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace korvan
