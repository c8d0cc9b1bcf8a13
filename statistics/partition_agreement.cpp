/*
 * Measures agreement between two cluster numberings of the same respondents. cross_counts drops
 * every respondent marked NOT_SHARED in either numbering and builds one contingency table with its
 * row and column totals. adjusted_rand_index reduces that table to pair counts, and
 * segment_jaccard scans one row per reference segment for its best column. StabilityTally holds
 * one solution; for each subsample clustering passed to add, it adds that subsample's index and
 * per-segment coefficients to running sums, which record turns into means.
 */
#include "statistics/partition_agreement.h"

#include <algorithm>
#include <cstdint>

namespace korvan {
namespace {

// The table of counts of two partitions over their shared respondents, clusters numbered by
// their place among the distinct cluster numbers of each.
struct CrossCounts {
  std::vector<int> first_clusters;   // distinct cluster numbers of the first partition, ascending
  std::vector<int> second_clusters;  // ... of the second
  // Row-major, one row per first place: with 3 second clusters, first place 1 and second place 2
  // fall at 1 * 3 + 2 = 5.
  std::vector<std::int64_t> cells;   // first place * second_clusters.size() + second place
  // Row and column sums of cells, so first_totals[a] is how many shared respondents fall in
  // first_clusters[a].
  std::vector<std::int64_t> first_totals;
  std::vector<std::int64_t> second_totals;
  // Respondents counted in the table, equal to the sum of all cells.
  std::int64_t shared = 0;

  std::int64_t cell(std::size_t a, std::size_t b) const { return cells[a * second_clusters.size() + b]; }
};

// Cluster numbers below this have their places looked up in a table.
constexpr int PLACE_TABLE_NUMBERS = 256;

// Binary search in an ascending list; a number not in it yields its insertion point, possibly
// distinct.size(), so callers must compare before trusting the place.
std::size_t place_of(const std::vector<int>& distinct, int cluster) {
  return static_cast<std::size_t>(std::lower_bound(distinct.begin(), distinct.end(), cluster) - distinct.begin());
}

CrossCounts cross_counts(std::span<const int> first, std::span<const int> second, const char* measure) {
  // Both spans are checked against the first's respondent count, and measure names the caller for
  // those checks.
  detail::check_clusters(first, static_cast<int>(first.size()), measure, true);
  detail::check_clusters(second, static_cast<int>(first.size()), measure, true);
  CrossCounts counts;
  std::vector<int> first_shared;
  std::vector<int> second_shared;
  for (std::size_t n = 0; n < first.size(); ++n) {
    // A respondent is kept only when both numberings hold it, and the two kept lists stay aligned
    // by position.
    if (first[n] == NOT_SHARED || second[n] == NOT_SHARED) continue;
    first_shared.push_back(first[n]);
    second_shared.push_back(second[n]);
  }
  // Places come from shared respondents only, so a cluster whose members are all left out gets no
  // row or column.
  counts.first_clusters = detail::distinct_clusters(first_shared, OUTLIER_CLUSTER);
  counts.second_clusters = detail::distinct_clusters(second_shared, OUTLIER_CLUSTER);
  counts.cells.assign(counts.first_clusters.size() * counts.second_clusters.size(), 0);
  counts.first_totals.assign(counts.first_clusters.size(), 0);
  counts.second_totals.assign(counts.second_clusters.size(), 0);
  // Cluster numbers are small: each one's place is looked up in a table instead of searched for,
  // unless a number is too large for one.
  const auto places = [](const std::vector<int>& distinct) {
    std::vector<std::size_t> table;
    // Indexing by the cluster number itself needs every number from OUTLIER_CLUSTER to
    // PLACE_TABLE_NUMBERS - 1. Otherwise the empty table sends counting to binary search. Example:
    // distinct {3, 4, 9} passing the test gives a table of 10 with table[9] = 2.
    if (distinct.empty() || distinct.front() < OUTLIER_CLUSTER || distinct.back() >= PLACE_TABLE_NUMBERS) return table;
    table.assign(static_cast<std::size_t>(distinct.back()) + 1, 0);
    for (std::size_t place = 0; place < distinct.size(); ++place) table[static_cast<std::size_t>(distinct[place])] = place;
    return table;
  };
  const std::vector<std::size_t> first_places = places(counts.first_clusters);
  const std::vector<std::size_t> second_places = places(counts.second_clusters);
  const std::size_t columns = counts.second_clusters.size();
  // The lookup path needs both tables; if either numbering failed the range test, both sides use
  // place_of.
  if (!first_places.empty() && !second_places.empty()) {
    for (std::size_t n = 0; n < first_shared.size(); ++n) {
      ++counts.cells[first_places[static_cast<std::size_t>(first_shared[n])] * columns +
                     second_places[static_cast<std::size_t>(second_shared[n])]];
    }
  } else {
    for (std::size_t n = 0; n < first_shared.size(); ++n) {
      ++counts.cells[place_of(counts.first_clusters, first_shared[n]) * columns +
                     place_of(counts.second_clusters, second_shared[n])];
    }
  }
  for (std::size_t a = 0; a < counts.first_clusters.size(); ++a) {
    for (std::size_t b = 0; b < columns; ++b) {
      counts.first_totals[a] += counts.cells[a * columns + b];
      counts.second_totals[b] += counts.cells[a * columns + b];
    }
  }
  counts.shared = static_cast<std::int64_t>(first_shared.size());
  return counts;
}

// Unordered pairs among count respondents: 4 gives 6, and 0 or 1 give 0.
std::int64_t pairs_of(std::int64_t count) { return count * (count - 1) / 2; }

// Computes (pairs together in both - expected) / (mean of the two sides' together pairs -
// expected), where expected is the two sides' product over all pairs. Example: {1,1,2,2} against
// itself has 2 pairs together in both and on each side, and 6 pairs in all. Expected is then 4/6,
// and (2 - 0.67) / (2 - 0.67) = 1.
double adjusted_rand_of(const CrossCounts& counts) {
  std::int64_t together_in_both = 0;
  for (const std::int64_t cell : counts.cells) together_in_both += pairs_of(cell);
  std::int64_t together_in_first = 0;
  for (const std::int64_t total : counts.first_totals) together_in_first += pairs_of(total);
  std::int64_t together_in_second = 0;
  for (const std::int64_t total : counts.second_totals) together_in_second += pairs_of(total);
  const auto all_pairs = static_cast<double>(pairs_of(counts.shared));
  // Fewer than two shared respondents leave no pair to compare; this is scored as agreement, which
  // also avoids dividing by zero.
  if (all_pairs == 0.0) return 1.0;
  const double expected = static_cast<double>(together_in_first) * static_cast<double>(together_in_second) / all_pairs;
  const double most = 0.5 * (static_cast<double>(together_in_first) + static_cast<double>(together_in_second));
  // Only two partitions each of one cluster, or each of single respondents, leave no room
  // above chance; they are the same partition.
  if (most == expected) return 1.0;
  return (static_cast<double>(together_in_both) - expected) / (most - expected);
}

}  // namespace

double adjusted_rand_index(std::span<const int> first, std::span<const int> second) {
  return adjusted_rand_of(cross_counts(first, second, "adjusted Rand index"));
}

std::vector<SegmentMatch> segment_jaccard(std::span<const int> reference, std::span<const int> other) {
  const CrossCounts counts = cross_counts(reference, other, "Jaccard coefficient");
  std::vector<SegmentMatch> matches;
  // Segments come from the whole reference, not only shared respondents, so every segment gets one
  // entry in ascending order even when none of its members is shared.
  for (const int segment : detail::distinct_clusters(reference, OUTLIER_CLUSTER + 1)) {
    SegmentMatch match;
    match.segment = segment;
    const std::size_t a = place_of(counts.first_clusters, segment);
    // place_of returns an insertion point for an absent number, so the number found there must
    // match.
    if (a == counts.first_clusters.size() || counts.first_clusters[a] != segment) {
      matches.push_back(match);  // no member shared
      continue;
    }
    // This total includes members the other numbering puts among its outliers; they stay in the
    // union below.
    match.shared_members = static_cast<int>(counts.first_totals[a]);
    double best = 0.0;
    for (std::size_t b = 0; b < counts.second_clusters.size(); ++b) {
      if (counts.second_clusters[b] == OUTLIER_CLUSTER) continue;
      const std::int64_t both = counts.cell(a, b);
      if (both == 0) continue;
      // |A ∩ B| / (|A| + |B| - |A ∩ B|) over shared respondents. Example: 10 members against a
      // segment of 8 with 6 in both gives 6 / 12 = 0.5.
      const double coefficient = static_cast<double>(both) /
                                 static_cast<double>(counts.first_totals[a] + counts.second_totals[b] - both);
      // Strictly greater keeps the earliest, lowest-numbered segment among ties. With no overlap,
      // best stays 0 and jaccard is set to 0 rather than left empty.
      if (coefficient > best) {
        best = coefficient;
        match.best_match = counts.second_clusters[b];
      }
    }
    match.jaccard = best;
    matches.push_back(match);
  }
  return matches;
}

// Half-open bands: 0.59 is UNSTABLE, 0.6 DOUBTFUL, and 0.75 STABLE.
SegmentStability segment_stability(double mean_jaccard) {
  if (mean_jaccard < UNSTABLE_BELOW) return SegmentStability::UNSTABLE;
  if (mean_jaccard < DOUBTFUL_BELOW) return SegmentStability::DOUBTFUL;
  return SegmentStability::STABLE;
}

const char* segment_stability_mark(SegmentStability stability) {
  switch (stability) {
    case SegmentStability::UNSTABLE:
      return "unstable";
    case SegmentStability::DOUBTFUL:
      return "doubtful";
    case SegmentStability::STABLE:
      break;
  }
  // STABLE, and any value outside the three named ones, give the empty mark.
  return "";
}

StabilityTally::StabilityTally(std::vector<int> solution) : solution_(std::move(solution)) {
  detail::check_clusters(solution_, static_cast<int>(solution_.size()), "stability");
  // This is built by the same call segment_jaccard uses for its reference, so segments_[s] and the
  // match at place s in add name the same segment.
  segments_ = detail::distinct_clusters(solution_, OUTLIER_CLUSTER + 1);
  jaccard_sums_.assign(segments_.size(), 0.0);
  jaccard_counts_.assign(segments_.size(), 0);
}

void StabilityTally::add(std::span<const int> subsample_clusters) {
  const double agreement = adjusted_rand_index(solution_, subsample_clusters);
  const std::vector<SegmentMatch> matches = segment_jaccard(solution_, subsample_clusters);
  ++subsamples_;
  adjusted_rand_sum_ += agreement;
  for (std::size_t s = 0; s < matches.size(); ++s) {
    // A segment with no member in this subsample adds to neither its sum nor its count, so its
    // mean covers only the subsamples that held it.
    if (!matches[s].jaccard) continue;
    jaccard_sums_[s] += *matches[s].jaccard;
    ++jaccard_counts_[s];
  }
}

StabilityRecord StabilityTally::record() const {
  StabilityRecord record;
  record.subsamples = subsamples_;
  // Without subsamples, the mean stays empty rather than dividing by zero.
  if (subsamples_ > 0) record.mean_adjusted_rand = adjusted_rand_sum_ / subsamples_;
  for (std::size_t s = 0; s < segments_.size(); ++s) {
    SegmentStabilityRecord segment;
    segment.segment = segments_[s];
    segment.subsamples = jaccard_counts_[s];
    if (jaccard_counts_[s] > 0) {
      segment.mean_jaccard = jaccard_sums_[s] / jaccard_counts_[s];
      // Stability is set only together with a mean; otherwise the default UNSTABLE remains.
      segment.stability = segment_stability(*segment.mean_jaccard);
    }
    record.segments.push_back(segment);
  }
  return record;
}

}  // namespace korvan
