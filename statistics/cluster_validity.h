// Measures of one partition of the respondents on their own values: the sums of squares and the
// Calinski-Harabasz index, and the silhouettes (Rousseeuw 1987).
//
// Respondents left unclassified (OUTLIER_CLUSTER) take no part in either: they are neither
// measured nor counted in any cluster.
//
// Arithmetic: a value is widened from 32 bits before anything is done with it; every sum is a
// 64-bit double added up in respondent order. Within a respondent, a silhouette's distance adds
// its squares in variable order, then takes the square root; the sums of squares add each
// respondent's squared deviation as squared_deviation.h forms it. The same inputs give the same
// bits on every machine and at every thread count.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "statistics/f_ratio.h"
#include "statistics/validity_inputs.h"

namespace korvan {

// The spread of a partition's clustered respondents: sums of squares about the grand mean and
// about each cluster's own mean, each mean taken first (two passes).
struct PartitionSpreadRecord {
  int respondents = 0;  // clustered respondents
  int clusters = 0;     // clusters with members
  double total_ss = 0.0;
  double within_ss = 0.0;   // the k-means objective
  double between_ss = 0.0;  // sum over clusters of size times the squared distance of its mean to the grand mean
  std::optional<double> variance_explained;  // 1 - within / total; none without any spread
  // (between_ss / (clusters - 1)) / (within_ss / (respondents - clusters)); infinite when the
  // within sum of squares is at most NO_WITHIN_SPREAD of the total (every cluster constant, as
  // for the profile's F ratios); none with fewer than two
  // clusters, no more respondents than clusters, or no spread at all.
  std::optional<double> calinski_harabasz;
};

// Throws ValidityError on rows that cannot be read or cluster numbers that do not match them.
PartitionSpreadRecord partition_spread(const RespondentRows& rows, std::span<const int> clusters);
double within_sum_of_squares(const RespondentRows& rows, std::span<const int> clusters);

// The silhouettes: exact up to `sample_size` respondents; above that on a sample of
// `sample_size` of them, drawn without replacement from the generator seeded with `seed`
// (validity_random.h), the same sample for every partition measured together.
struct SilhouetteOptions {
  int sample_size = 5000;
  std::uint64_t seed = DEFAULT_VALIDITY_SEED;
  int threads = 1;  // any number gives the same bits
  // The processor's 256-bit instructions where it has them; false keeps to the baseline ones
  // (for the tests: both give the same bits).
  bool wide_instructions = true;
};

struct ClusterSilhouetteRecord {
  int cluster = 0;
  int members = 0;  // members among the respondents measured
  std::optional<double> average;  // none without members measured, or with fewer than two clusters
};

struct SilhouetteRecord {
  int respondents_measured = 0;  // the clustered respondents among those measured
  bool sampled = false;          // measured on a sample (respondents over sample_size)
  int sample_size = 0;           // the respondents of the sample, or all when not sampled
  std::uint64_t seed = 0;
  // Over the clustered respondents measured; none with fewer than two clusters among them.
  std::optional<double> average;
  std::vector<ClusterSilhouetteRecord> clusters;  // every cluster number of the partition, ascending
};

// A respondent's silhouette is (b - a) / max(a, b), a its mean distance to the other members of
// its cluster and b the least mean distance to the members of another cluster (Euclidean
// distances on the values); 0 for the only member of a cluster and where a = b = 0.
SilhouetteRecord average_silhouette(const RespondentRows& rows, std::span<const int> clusters,
                                    const SilhouetteOptions& options = {});

// Several partitions of the same respondents at once (a run's solutions for every k): the
// distances are computed once, on one sample.
std::vector<SilhouetteRecord> average_silhouettes(const RespondentRows& rows,
                                                  std::span<const std::vector<int>> partitions,
                                                  const SilhouetteOptions& options = {});

}  // namespace korvan
