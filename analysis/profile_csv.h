// A profile as a tidy CSV table for spreadsheets and statistics programs: one row per numeric
// variable and cluster (its mean, the F ratio and p-value), and one row per categorical
// variable, category and cluster (count and percent of the cluster, residual, chi-square and
// p-value); lines end with CR LF.
#pragma once

#include <string>

#include "analysis/other_variables.h"

namespace korvan {

std::string profile_csv(const ClusterProfile& profile);

}  // namespace korvan
