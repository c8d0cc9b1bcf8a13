// The tables of a profile's significance tests, as lines of at most 79 characters for the screen
// and the printer file: the numeric variables with their F ratios and p-values, and per
// categorical variable its categories by cluster with counts, column percentages, adjusted
// residuals and the chi-square test.
#pragma once

#include <string>
#include <vector>

#include "analysis/other_variables.h"

namespace korvan {

std::vector<std::string> numeric_test_lines(const ClusterProfile& profile);

// The tests in a sentence each, as clusprof's command line gives them: "age: F 69.81 on 3 and 586
// df, p <.0001.", a chi-square with its small expected counts, and the overall F.
std::vector<std::string> test_summary_lines(const ClusterProfile& profile);
std::vector<std::string> categorical_table_lines(const CategoricalProfile& categorical, int clusters);

}  // namespace korvan
