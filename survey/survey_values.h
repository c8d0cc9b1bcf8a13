// The text of a survey cell as a number: respondent numbers are whole numbers that fit a signed
// 32-bit integer; values are finite decimal numbers. Anything else is no number at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvan {

// Blanks around the number are allowed, as is a leading sign; "12.0" or "1e3" are not whole.
std::optional<std::int32_t> parse_respondent_number(std::string_view text);

// A decimal number such as "4", "-0.25" or "1.5e3", blanks around it allowed. Where the cells
// are separated by semicolons, a decimal comma ("3,5") is read as a decimal point, as
// spreadsheets that write such files do. "NA", "inf", "nan" and empty cells are no number.
std::optional<double> parse_survey_value(std::string_view text, char delimiter);

// A number of a statistical file as a CSV cell or a message gives it: a whole number up to 2^53
// in its digits ("100000", never "1e+05"), any other value in the shortest text that reads back
// to the same double.
std::string exact_number_text(double value);

}  // namespace korvan
