// The adjusted Rand index and the segments' Jaccard coefficients against plain computations
// over every pair and every set of respondents, known values, and the stability tally.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "statistics/partition_agreement.h"
#include "statistics/validity_random.h"

namespace korvan {
namespace {

// The adjusted Rand index from the four kinds of pairs (Hubert and Arabie's form), over the
// respondents both partitions hold.
double adjusted_rand_by_pairs(const std::vector<int>& first, const std::vector<int>& second) {
  // Counts of the four kinds of pairs: together in both partitions, together only in the first,
  // together only in the second, and apart in both.
  double together_both = 0, first_only = 0, second_only = 0, apart_both = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    // A respondent marked NOT_SHARED in either partition takes part in no pair.
    if (first[i] == NOT_SHARED || second[i] == NOT_SHARED) continue;
    for (std::size_t j = i + 1; j < first.size(); ++j) {
      if (first[j] == NOT_SHARED || second[j] == NOT_SHARED) continue;
      // Cluster numbers compare as they stand, so two outliers (0) count as together, as the known
      // values expect.
      const bool in_first = first[i] == first[j];
      const bool in_second = second[i] == second[j];
      if (in_first && in_second) ++together_both;
      if (in_first && !in_second) ++first_only;
      if (!in_first && in_second) ++second_only;
      if (!in_first && !in_second) ++apart_both;
    }
  }
  const double a = together_both, b = first_only, c = second_only, d = apart_both;
  // Worked: {1,1,2,2} against {1,2,1,2} gives a = 0 and b = c = d = 2, so 2(0 - 4) / (2·4 + 2·4) =
  // -0.5.
  return 2.0 * (a * d - b * c) / ((a + b) * (b + d) + (a + c) * (c + d));
}

// Each segment's best Jaccard coefficient from the sets themselves.
std::vector<double> jaccard_by_sets(const std::vector<int>& reference, const std::vector<int>& other) {
  // Segments are the reference's positive clusters; candidates are the other partition's positive
  // clusters among respondents the reference holds, so outliers and NOT_SHARED marks become
  // neither.
  std::set<int> segments, others;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    if (reference[i] > 0) segments.insert(reference[i]);
    if (other[i] > 0 && reference[i] != NOT_SHARED) others.insert(other[i]);
  }
  std::vector<double> best;
  // std::set yields segments in ascending order, the order in which the results are compared with
  // segment_jaccard's, index by index.
  for (int s : segments) {
    double most = 0.0;
    for (int o : others) {
      int both = 0, either = 0;
      for (std::size_t i = 0; i < reference.size(); ++i) {
        // A respondent missing from either partition counts toward neither the intersection nor
        // the union.
        if (reference[i] == NOT_SHARED || other[i] == NOT_SHARED) continue;
        const bool in_s = reference[i] == s, in_o = other[i] == o;
        both += in_s && in_o;
        either += in_s || in_o;
      }
      // A candidate sharing no respondent with the segment is skipped; a segment that meets none
      // stays at 0.
      if (either > 0) most = std::max(most, static_cast<double>(both) / either);
    }
    best.push_back(most);
  }
  return best;
}

// Tolerance of 1e-9, relative once the expected magnitude passes 1 and absolute below that.
void expect_relative(double expected, double actual, const char* what) {
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

struct PartitionPair {
  const char* name;
  std::vector<int> first, second;
};

// Hand-made partitions of 12 respondents, outliers (0) among them, and subsamples (-1).
const PartitionPair PAIRS[] = {
    {"close", {1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 0, 0}, {1, 1, 2, 2, 2, 2, 3, 3, 3, 1, 0, 3}},
    {"renumbered and split", {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, {4, 4, 5, 5, 1, 1, 1, 1, 2, 2, 2, 0}},
    {"crossed", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3}},
    {"subsample", {1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 0, 0}, {-1, 2, 2, 1, -1, 1, 3, -1, 3, 3, 0, -1}},
    {"segment left out", {1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3, 1}, {-1, -1, 1, 1, 2, 2, 2, 2, 2, 2, 2, -1}},
};

// For each hand-made pair: the index against the pair count, the index with the partitions
// swapped, and each segment's best Jaccard against the set computation.
TEST(PartitionAgreement, AgreesWithPlainComputations) {
  for (const PartitionPair& pair : PAIRS) {
    SCOPED_TRACE(pair.name);
    expect_relative(adjusted_rand_by_pairs(pair.first, pair.second), adjusted_rand_index(pair.first, pair.second),
                    "adjusted Rand");
    expect_relative(adjusted_rand_index(pair.first, pair.second), adjusted_rand_index(pair.second, pair.first),
                    "symmetric");
    const std::vector<double> expected = jaccard_by_sets(pair.first, pair.second);
    const std::vector<SegmentMatch> matches = segment_jaccard(pair.first, pair.second);
    ASSERT_EQ(matches.size(), expected.size());
    for (std::size_t s = 0; s < matches.size(); ++s) {
      // A segment none of whose members the other partition holds has no Jaccard value; in
      // "segment left out", segment 1 (respondents 0, 1 and 11) is all -1 in the second partition.
      if (matches[s].shared_members == 0) {
        EXPECT_FALSE(matches[s].jaccard.has_value()) << "segment " << matches[s].segment;
        continue;
      }
      ASSERT_TRUE(matches[s].jaccard.has_value());
      expect_relative(expected[s], *matches[s].jaccard, "Jaccard");
    }
  }
}

TEST(PartitionAgreement, KnownValues) {
  struct Case {
    const char* name;
    std::vector<int> first, second;
    double adjusted_rand;
  };
  const Case cases[] = {
      {"the same partition", {1, 1, 2, 2, 3, 0}, {1, 1, 2, 2, 3, 0}, 1.0},
      {"the same partition, other numbers", {1, 1, 2, 2, 3, 0}, {2, 2, 3, 3, 0, 1}, 1.0},
      // Outliers form a cluster of their own: {0, 0} against {1, 1} is a full match.
      {"one cluster split in two", {0, 0, 1, 2}, {0, 0, 1, 1}, 4.0 / 7.0},
      {"every pair crossed", {1, 1, 2, 2}, {1, 2, 1, 2}, -0.5},
      {"one cluster against single respondents", {1, 1, 1, 1}, {1, 2, 3, 4}, 0.0},
      {"both one cluster", {1, 1, 1}, {2, 2, 2}, 1.0},
      {"both single respondents", {1, 2, 3}, {3, 1, 2}, 1.0},
      {"one respondent shared", {1, 2, -1}, {1, -1, 2}, 1.0},
  };
  // Worked for "one cluster split in two": the pairs give a = 1, b = 0, c = 1, d = 4, so 2·4 /
  // (1·4 + 2·5) = 8/14 = 4/7.
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(adjusted_rand_index(c.first, c.second), c.adjusted_rand) << c.name;
  }
  // The reference's outlier (respondent 5) is no segment, so two matches come back, segments 1 and
  // 2 in that order.
  const std::vector<SegmentMatch> matches = segment_jaccard(std::vector<int>{1, 1, 1, 2, 2, 0}, std::vector<int>{3, 3, 0, 3, 1, 1});
  ASSERT_EQ(matches.size(), 2u);
  // Segment 1 {0,1,2} against 3 {0,1,3}: 2 of 4; segment 2 {3,4} against 1 {4,5}: 1 of 3.
  EXPECT_EQ(matches[0].best_match, 3);
  EXPECT_DOUBLE_EQ(*matches[0].jaccard, 0.5);
  EXPECT_EQ(matches[1].best_match, 1);  // 1 of 3 with segment 1, 1 of 4 with segment 3
  EXPECT_DOUBLE_EQ(*matches[1].jaccard, 1.0 / 3.0);
}

TEST(PartitionAgreement, RefusesPartitionsThatDoNotMatch) {
  // Partitions of different lengths, a negative number other than the subsample mark -1, a Jaccard
  // against an empty partition, and a reference solution for a tally that holds -1 are all refused
  // with ValidityError.
  EXPECT_THROW(adjusted_rand_index(std::vector<int>{1, 2}, std::vector<int>{1, 2, 2}), ValidityError);
  EXPECT_THROW(adjusted_rand_index(std::vector<int>{1, -2}, std::vector<int>{1, 2}), ValidityError);
  EXPECT_THROW(segment_jaccard(std::vector<int>{1}, std::vector<int>{}), ValidityError);
  EXPECT_THROW(StabilityTally(std::vector<int>{1, -1}), ValidityError);
  // The engine's membership bytes: 64 for an outlier, 64 + k for cluster k.
  const std::uint8_t membership[] = {64, 65, 74};
  // 64 becomes 0, 65 becomes 1, 74 becomes 10.
  EXPECT_EQ(clusters_of_membership(membership), (std::vector<int>{0, 1, 10}));
  const std::uint8_t damaged[] = {65, 10};
  // A byte below 64 (10 here) is refused as damaged.
  EXPECT_THROW(clusters_of_membership(damaged), ValidityError);
}

TEST(SegmentStability, MarksHennigsThresholds) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "unstable"}, {0.5999, "unstable"}, {0.6, "doubtful"}, {0.7499, "doubtful"}, {0.75, ""}, {1.0, ""}};
  // Means below 0.6 are marked unstable, from 0.6 up to below 0.75 doubtful, and from 0.75 up they
  // get no mark.
  for (const auto& [mean, mark] : cases) {
    EXPECT_STREQ(segment_stability_mark(segment_stability(mean)), mark) << mean;
  }
}

TEST(SegmentStability, AveragesOverSubsamplesThatHoldTheSegment) {
  const std::vector<int> solution{1, 1, 1, 1, 2, 2, 2, 2, 3, 3};
  // The tally keeps the full solution and compares each subsample added to it.
  StabilityTally tally(solution);
  // Segment 1 found again exactly, segment 2 cut in two, segment 3 left out of the first subsample.
  tally.add(std::vector<int>{1, 1, 1, 1, 2, 2, 3, 3, -1, -1});
  tally.add(std::vector<int>{2, 2, -1, 2, 1, 1, 1, 3, 3, 3});
  // record() gives the means over the subsamples added so far.
  const StabilityRecord record = tally.record();
  EXPECT_EQ(record.subsamples, 2);
  ASSERT_TRUE(record.mean_adjusted_rand.has_value());
  const double expected_rand = (adjusted_rand_index(solution, std::vector<int>{1, 1, 1, 1, 2, 2, 3, 3, -1, -1}) +
                                adjusted_rand_index(solution, std::vector<int>{2, 2, -1, 2, 1, 1, 1, 3, 3, 3})) /
                               2.0;
  EXPECT_DOUBLE_EQ(*record.mean_adjusted_rand, expected_rand);
  ASSERT_EQ(record.segments.size(), 3u);
  // Segment 1 in the second subsample: respondents 0, 1 and 3 are shared and all in cluster 2, so
  // 3 of 3.
  EXPECT_DOUBLE_EQ(*record.segments[0].mean_jaccard, 1.0);
  EXPECT_EQ(record.segments[0].stability, SegmentStability::STABLE);
  // Segment 2: 2 of 4 in the first, 3 of 4 in the second.
  EXPECT_DOUBLE_EQ(*record.segments[1].mean_jaccard, (0.5 + 0.75) / 2.0);
  EXPECT_EQ(record.segments[1].stability, SegmentStability::DOUBTFUL);
  // Segment 3: only the second subsample holds it, 2 of 3.
  EXPECT_EQ(record.segments[2].subsamples, 1);
  EXPECT_DOUBLE_EQ(*record.segments[2].mean_jaccard, 2.0 / 3.0);
}

TEST(Subsamples, DrawTheSameRespondentsForTheSameSeed) {
  // The same arguments draw the same 80 respondents; changing the last argument draws others.
  const std::vector<int> first = subsample_respondents(100, 80, 7, 3);
  EXPECT_EQ(first, subsample_respondents(100, 80, 7, 3));
  EXPECT_NE(first, subsample_respondents(100, 80, 7, 4));
  EXPECT_EQ(first.size(), 80u);
  // Indices come back sorted and without repeats.
  EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
  EXPECT_EQ(std::set<int>(first.begin(), first.end()).size(), 80u);
  // Asking for more respondents than there are gives every one of them, in order.
  EXPECT_EQ(subsample_respondents(5, 9, 7, 0), (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace korvan
