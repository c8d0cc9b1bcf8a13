// The tables of a profile's significance tests, as lines of at most 79 characters for the screen
// and the printer file: the numeric variables with their F ratios and p-values, and per
// categorical variable its categories by cluster with counts, column percentages, adjusted
// residuals and the chi-square test.
#pragma once

#include <string>
#include <vector>

#include "analysis/other_variables.h"

namespace korvan {

// A p-value with four decimals, or "<.0001" below what four decimals show.
std::string p_value_text(double p);

std::vector<std::string> numeric_test_lines(const ClusterProfile& profile);
std::vector<std::string> categorical_table_lines(const CategoricalProfile& categorical, int clusters);

}  // namespace korvan
