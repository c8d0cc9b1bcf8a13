// The generated batch of the engine benchmarks: one run of RESPONDENTS respondents in six
// segments, each high on its own band of VARIABLES variables, with uniform noise; 10
// replications of the combined start, 2 to MAX_CLUSTERS clusters.
#pragma once

#include <string>

namespace korvan {

// Writes control.00, clusdat.01 and labels.01 into `folder` (which must exist); when
// `raw_values` is not empty, also the values alone there, as 32-bit little-endian floats,
// respondent by respondent, for programs that cluster the same numbers another way.
bool write_bench_batch(const std::string& folder, int respondents, int variables, int max_clusters,
                       const std::string& raw_values = "");

}  // namespace korvan
