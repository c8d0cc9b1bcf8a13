// "profile.%02d.json", the last profile clusprof made of a run, for programs (the HTML report):
// the solution, the join's counts, and every numeric and categorical variable with its figures
// and tests. Replaced whole each time clusprof profiles the run.
#pragma once

#include <string>

#include "analysis/other_variables.h"

namespace korvan {

inline constexpr int PROFILE_RECORD_VERSION = 1;

std::string profile_record_file_name(int run_number);
// The record as JSON; the same profile gives the same bytes.
std::string profile_record_text(const ClusterProfile& profile);
// Replaces the run's record; throws AnalysisError naming the file when it cannot be written.
void write_profile_record(const ClusterProfile& profile);

}  // namespace korvan
