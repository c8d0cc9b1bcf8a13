// One replication's reclassification: every respondent to its nearest centre, every centre to
// the mean of its members, until no respondent changes or the iteration limit is reached, with
// respondents far beyond the average distance set aside as outliers.
#pragma once

#include "engine/core/clustering_tables.h"
#include "engine/core/replication_work.h"
#include "engine/core/thread_pool.h"

namespace korvan {

// The byte a membership area holds for a respondent not yet classified.
constexpr std::uint8_t NOT_CLASSIFIED = 0xFF;

// The passes of one replication from tables.centres: a computation on its inputs and tables
// alone, which may run on any thread and splits each pass through `split`. Every sum is formed
// in the same order whatever the split. `stopped` is set when the report stopped the passes.
ReclassifyResult reclassify_replication(const ReclassifyInput& input, ReplicationTables& tables, WorkSplitter& split,
                                        const PassReport& report);

// The nearest of the first k centres to each of `count` respondents (values `stride` floats
// apart), ties to the lower centre, and its squared distance.
void nearest_centres(const CentreTable& centres, int k, int variables, const float* values, int count,
                     int stride, std::int16_t* nearest, double* distance);

}  // namespace korvan
