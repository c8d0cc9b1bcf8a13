// The engine's labels made from the columns of a survey export: from a column's variable label
// or its header name, in ASCII.
#pragma once

#include <optional>
#include <string>

#include "survey/csv_reader.h"

namespace korvan {

// A label from a column's header name, as the engine keeps labels: characters outside ASCII are
// transliterated (or become '?'), line breaks and other control characters become blanks, blanks
// around it go, and it is cut to `width` characters. Nothing when no letter or digit is left.
std::optional<std::string> label_of_name(const std::string& name, int width);

// The same, with "Variable n" for a name that leaves no letter or digit (n is `variable_number`).
std::string label_from_name(const std::string& name, int variable_number, int width);

// The label of a column of a survey export: from its variable label where the file gives one
// that keeps a letter or digit (unless `use_names`), else from its name as label_from_name makes
// it. `from_label` (when given) says which.
std::string column_label(const CsvHeader& header, int column, int variable_number, int width, bool use_names,
                         bool* from_label = nullptr);

// A question text in full, for the outputs that have room for it (the report page, the workbook,
// clusprof's CSV and JSON): line breaks and other control characters become blanks and blanks
// around it go; its characters stay as the survey file gives them (UTF-8).
std::string full_question_text(const std::string& text);

// The column's label as column_label chooses it, but in full: its variable label, else its name,
// as full_question_text gives them; "Variable n" for a name without a letter or digit.
std::string full_column_label(const CsvHeader& header, int column, int variable_number, bool use_names);

}  // namespace korvan
