// clusprep's column picker: a scrolling list of the export's columns, each chosen or dropped as a
// clustering variable with the space bar.
#pragma once

#include <string>
#include <vector>

namespace korvan {

// Shows the columns of `names`; `chosen` (one flag per column) comes in as the choice so far and
// goes out as the user left it. The respondent column is shown but cannot be chosen. `labels`
// (one per column, or none) are shown beside the names. Returns true for End with at least one
// column chosen, false for Esc (back to the form).
bool pick_columns(const std::string& file_name, const std::vector<std::string>& names, int respondent_column,
                  std::vector<bool>& chosen, const std::vector<std::string>& labels = {});

}  // namespace korvan
