// clusprof's profile as the record "profile.%02d.json" keeps it (formats/profile_record.h).
#pragma once

#include <string>

#include "analysis/other_variables.h"
#include "formats/profile_record.h"

namespace korvan {

// The figures of the profile as the record holds them: a categorical variable's test only
// where it was made (one category or one cluster with members makes none).
ProfileRecord profile_record_of(const ClusterProfile& profile);
// The record as JSON; the same profile gives the same bytes.
std::string profile_record_text(const ClusterProfile& profile);
// Replaces the run's record; throws AnalysisError naming the file when it cannot be written.
void write_profile_record(const ClusterProfile& profile);

}  // namespace korvan
