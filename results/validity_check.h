// The validation of a finished run's solutions (clusvalid): for every k of the run the
// silhouettes, the Calinski-Harabasz index and the within sum of squares of its solution, the
// gap statistic for k = 1 to the run's maximum, and the stability of the solution over
// subsamples. Reference sets and subsamples are clustered by the engine's own reclassification
// from one start of the run's strategy. A computation only: it reads no file and draws nothing;
// the caller shows its progress and may cancel it from another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "formats/data_file.h"
#include "formats/run_control.h"
#include "formats/validity_record.h"
#include "statistics/validity_inputs.h"

namespace korvan {

struct ValidityCheckOptions {
  int reference_sets = 20;      // B of the gap statistic
  int reference_size = 5000;    // respondents of a reference set at most
  int subsamples = 50;          // of the stability
  double subsample_share = 0.8;  // of the respondents in each subsample
  int silhouette_sample = 5000;  // respondents the silhouettes measure at most
  std::uint64_t seed = DEFAULT_VALIDITY_SEED;
  int threads = 1;               // any number gives the same bytes
};

// Clusterings done and to do, and the cancel flag: written by the computation's threads and by
// the caller's, read by either.
struct ValidityProgress {
  std::atomic<int> done{0};
  std::atomic<int> total{0};
  std::atomic<bool> cancel{false};
};

// Thrown when the progress's cancel flag stopped the computation.
class ValidityCancelled : public std::runtime_error {
 public:
  ValidityCancelled() : std::runtime_error("the validation was cancelled") {}
};

// A run's solution of k clusters: one cluster number per respondent in data-file order
// (OUTLIER_CLUSTER an outlier).
// The gap statistic takes the data's W_k from the best replication the run made of k clusters
// (its lowest within sum of squares, as the run record keeps it) where that is below the kept
// solution's: the k-means objective of the data is the best the run found, whichever replication
// the agreement kept.
struct RunSolution {
  int clusters = 0;
  std::vector<int> members;
  std::optional<double> best_within_ss{};  // from the run record; none in records before version 3
};

// The start a reference set's or a subsample's clustering takes under the run's strategy: its
// first replication's, or the distance-based start where that would be a priori (a reference set
// has no initial solution).
int validity_start_code(const RunControl& run);

// One clustering of `data` into k clusters from the start `start_code` (1, 2 or 3; the
// hierarchical and density-based starts sample with the engine's generator seeded by
// `random_seed`), reclassified as the run's replications are. Cluster numbers per respondent,
// OUTLIER_CLUSTER for outliers.
std::vector<int> cluster_once(const DataRecords& data, int k, int start_code, const RunControl& run,
                              std::uint32_t random_seed);

// Throws ValidityError when the inputs do not allow the measures, ValidityCancelled when
// cancelled.
ValidityRecord check_validity(const RunControl& run, const DataRecords& data, const std::vector<RunSolution>& solutions,
                              const ValidityCheckOptions& options, ValidityProgress& progress);

}  // namespace korvan
