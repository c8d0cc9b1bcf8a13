// How far two partitions of the same respondents agree: the adjusted Rand index (Hubert and
// Arabie 1985), each segment's Jaccard coefficient with its best match in the other partition,
// and the stability of a solution's segments over subsamples (Hennig 2007: a segment's mean
// Jaccard coefficient with its best match in the clustering of each subsample).
//
// Outliers: in the adjusted Rand index the respondents a solution leaves unclassified
// (OUTLIER_CLUSTER) form a cluster of their own, so that two solutions agree on them as on any
// cluster. A segment is a cluster numbered 1 or more: outliers are no segment and match none,
// but an outlier of one partition who belongs to a segment of the other counts in that
// segment's union and so lowers its Jaccard coefficient.
//
// Subsamples: a respondent marked NOT_SHARED in either partition takes no part in any of these
// measures, so a subsample's clustering is given over all respondents with NOT_SHARED for
// those left out.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "statistics/validity_inputs.h"

namespace korvan {

// The adjusted Rand index of two partitions over the respondents they share: 1 for the same
// partition (whatever its numbering), about 0 for independent ones, negative below chance. Two
// partitions each of one cluster, or each of nothing but single respondents, agree exactly and
// score 1; so do fewer than two shared respondents. Throws ValidityError when the two hold
// different numbers of respondents or a cluster number below NOT_SHARED.
double adjusted_rand_index(std::span<const int> first, std::span<const int> second);

// A segment of the reference partition and its best match in another.
struct SegmentMatch {
  int segment = 0;        // the reference's cluster number
  int shared_members = 0;  // its members that the other partition holds
  int best_match = 0;      // the other partition's segment of the highest coefficient (the lowest number
                           // among equals); 0 when no shared member of either partition's segments overlaps
  std::optional<double> jaccard;  // |A ∩ B| / |A ∪ B| over the shared respondents; none without shared members
};

// For every segment of the reference (its cluster numbers of 1 and more, ascending, shared or
// not), the Jaccard coefficient with the best-matching segment of `other`.
std::vector<SegmentMatch> segment_jaccard(std::span<const int> reference, std::span<const int> other);

// Hennig's reading of a segment's mean Jaccard coefficient over subsamples: under 0.6 the
// segment is "unstable", from 0.6 to under 0.75 "doubtful", from 0.75 stable.
enum class SegmentStability { STABLE, DOUBTFUL, UNSTABLE };
inline constexpr double UNSTABLE_BELOW = 0.6;
inline constexpr double DOUBTFUL_BELOW = 0.75;
SegmentStability segment_stability(double mean_jaccard);
// "unstable", "doubtful", or "" for a stable segment.
const char* segment_stability_mark(SegmentStability stability);

struct SegmentStabilityRecord {
  int segment = 0;
  int subsamples = 0;  // subsamples that held any of its members
  std::optional<double> mean_jaccard;  // none when no subsample held any of its members
  SegmentStability stability = SegmentStability::UNSTABLE;  // UNSTABLE when there is no mean
};

// The stability of one solution over its subsamples.
struct StabilityRecord {
  int subsamples = 0;
  std::optional<double> mean_adjusted_rand;  // over the subsamples; none before the first
  std::vector<SegmentStabilityRecord> segments;  // the solution's segments, ascending
};

// Adds up the agreement of a solution with the clustering of each subsample, in the order the
// subsamples are added (add them in their own order, not as threads finish, for the same bits).
class StabilityTally {
 public:
  // Throws ValidityError when the solution holds a cluster number below OUTLIER_CLUSTER.
  explicit StabilityTally(std::vector<int> solution);
  // One subsample's clustering over all respondents, NOT_SHARED for those it left out.
  void add(std::span<const int> subsample_clusters);
  StabilityRecord record() const;

 private:
  std::vector<int> solution_;
  std::vector<int> segments_;
  int subsamples_ = 0;
  double adjusted_rand_sum_ = 0.0;
  std::vector<double> jaccard_sums_;
  std::vector<int> jaccard_counts_;
};

}  // namespace korvan
