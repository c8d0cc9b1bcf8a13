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

}  // namespace korvan
