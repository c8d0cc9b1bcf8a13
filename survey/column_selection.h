// Naming the columns of a survey export: by header name, by 1-based position, or by a range of
// either ("q1-q12" spans the columns from q1 to q12 in file order, "3-14" positions 3 to 14).
#pragma once

#include <string>
#include <vector>

namespace korvan {

// The 0-based index of the one column that `item` names: an exact header name first, then a
// position. Throws PrepError when no column or more than one column answers to it.
int find_column(const std::vector<std::string>& names, const std::string& item);

// The 0-based columns of the clustering variables, in the order the items give them. Throws
// PrepError for an unknown name, a backward range, a column chosen twice, the respondent column
// among them, none at all, or more than `most` of them.
std::vector<int> select_columns(const std::vector<std::string>& names, const std::vector<std::string>& items,
                                int respondent_column, int most);

}  // namespace korvan
