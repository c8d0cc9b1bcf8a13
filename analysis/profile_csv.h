// A profile as a tidy CSV table for spreadsheets and statistics programs: one row per numeric
// variable and cluster (its mean, the F ratio and p-value), and one row per categorical
// variable, category and cluster (count and percent of the cluster, residual, chi-square and
// p-value), each row ending with the variable's label in full; lines end with CR LF.
#pragma once

#include <string>

#include "analysis/other_variables.h"

namespace korvan {

// A weighted profile gives weighted_profile_csv's table.
std::string profile_csv(const ClusterProfile& profile);

// A weighted profile's table: beside every size and n its sum of weights, weighted means, counts
// and percentages, the test named (wald_f, rao_scott_f) with its degrees of freedom, and the weight
// column in weighted_by.
std::string weighted_profile_csv(const ClusterProfile& profile);

}  // namespace korvan
