// The evidence the run record keeps beside the replications' agreement: each replication's
// k-means objective on the data file's values, the best of them, and the adjusted Rand index of
// every pair of replications.
#pragma once

#include "engine/core/solution_set.h"
#include "formats/data_file.h"
#include "formats/run_record.h"

namespace korvan {

// Each replication's within sum of squares and variance explained (64-bit, two passes, outliers
// left out), the best replication (lowest objective, the lowest number among equals) and the
// adjusted Rand index of every pair (outliers a cluster of their own), into `section`, whose
// replications are already recorded in the order of `members`. `copies` marks replications that
// are copies of one by construction. The replications' sums are formed on up to `threads` threads,
// one replication each: the same bits at any count.
void record_replication_objectives(const DataRecords& data, const ReplicationMembers& members, bool copies,
                                   SectionFigures& section, int threads = 1);

// The adjusted Rand index of the best replication with the chosen one (1-based), once chosen.
void record_best_against_chosen(int chosen, SectionFigures& section);

}  // namespace korvan
