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
// With `weighting` (a weighted profile), the weighted table of weighted_categorical_table_lines.
std::vector<std::string> categorical_table_lines(const CategoricalProfile& categorical, int clusters,
                                                const ProfileWeighting* weighting = nullptr);

// A weighted profile's categorical table: per category its weighted count, the weighted percent of
// the cluster (one decimal) and the unweighted n, the clusters' weighted and unweighted n, and the
// Rao-Scott F with its degrees of freedom and p-value.
std::vector<std::string> weighted_categorical_table_lines(const CategoricalProfile& categorical, int clusters,
                                                         const ProfileWeighting& weighting);

// A sum of weights in `width` characters: one decimal where it fits, else whole, else shorter.
std::string compact_weight(double weight, int width);

}  // namespace korvan
