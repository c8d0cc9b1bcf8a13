// clusprof's list of the columns of the survey file of other variables: a scrolling list in which
// SPACE chooses a column to profile and C switches it between numbers and categories; the choice
// goes back to the form's entries as text that names the columns.
#pragma once

#include <string>
#include <vector>

#include "analysis/other_variables.h"

namespace korvan {

struct ProfileColumnChoice {
  std::vector<bool> profiled;     // per column
  std::vector<bool> categorical;  // per column: numbers profiled as categories (implies profiled)
  std::vector<bool> numeric;      // per column: categories by the file's word profiled as numbers
  std::vector<ColumnKind> kinds;  // per column, as the file has it; none (all numbers) when unknown
  // Whether the column is profiled as categories, by the file's word or the user's.
  bool as_categories(std::size_t column) const;
};

// The text of an entry that names the columns set in `columns`: runs of three or more neighbours
// as a range ("q1-q5"), names where they name the column unmistakably, else positions ("3-7");
// "" when it does not fit in `width` characters even by positions.
std::string column_entry_text(const std::vector<std::string>& names, const std::vector<bool>& columns, int width);

// Shows the list of `names`, each with its variable label where `labels` has one (a statistical
// package's file; empty for CSV); `choice` comes in as the entries named it and goes out as the user
// left it. The respondent column (-1 for none) is shown but cannot be chosen. True for END, false
// for ESC (the choice then as it came in).
bool choose_profile_columns(const std::string& file_name, const std::vector<std::string>& names,
                            const std::vector<std::string>& labels, int respondent_column, ProfileColumnChoice& choice);

}  // namespace korvan
