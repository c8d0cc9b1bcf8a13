// clusvalid's computation and its file: validity.NN.json round-trips through its reader and damaged
// records are refused with a reason; the validation gives the same bytes at 1 and 8 threads,
// favours the planted number of segments, and stops when cancelled.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "formats/validity_record.h"
#include "results/validity_check.h"

namespace korvan {
namespace {

// `per_segment` respondents around each of `segments` centres on a line of two variables,
// spread by a fixed sequence.
DataRecords planted_records(int segments, int per_segment) {
  // Each respondent adds three floats to data.floats: the respondent number, then the two
  // variables. So a record holds variables + 1 floats.
  DataRecords data;
  data.variables = 2;
  std::uint32_t state = 7;
  // A 32-bit linear congruential step, wrapping modulo 2^32. The top 24 bits over 2^24 fall in [0,
  // 1), and the minus 0.5 shifts them to [-0.5, 0.5).
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
  };
  for (int s = 0; s < segments; ++s) {
    for (int n = 0; n < per_segment; ++n) {
      const std::int32_t number = data.count + 1;
      float place;
      // The int32 number is copied into the float as a bit pattern, not converted to a float
      // value.
      std::memcpy(&place, &number, sizeof place);
      data.floats.push_back(place);
      // Segment s is centred at (10 s, 5 (s % 2)). For three segments that is (0, 0), (10, 5) and
      // (20, 0), so the spread of ±0.5 keeps them apart.
      data.floats.push_back(10.0f * static_cast<float>(s) + next());
      data.floats.push_back(5.0f * static_cast<float>(s % 2) + next());
      ++data.count;
    }
  }
  return data;
}

RunControl run_of(int min_clusters, int max_clusters) {
  RunControl run;
  run.run_number = 1;
  run.variables = 2;
  run.min_clusters = static_cast<std::int16_t>(min_clusters);
  run.max_clusters = static_cast<std::int16_t>(max_clusters);
  run.replications = 3;
  run.start_strategy = 4;
  run.max_iterations = 50;
  return run;
}

std::vector<RunSolution> solutions_of(const DataRecords& data, const RunControl& run) {
  std::vector<RunSolution> solutions;
  for (int k = run.min_clusters; k <= run.max_clusters; ++k) {
    // Gives one solution for each k from min_clusters to max_clusters, in rising order of
    // clusters.
    solutions.push_back({k, cluster_once(data, k, 1, run, 1)});
  }
  return solutions;
}

ValidityCheckOptions small_options(int threads) {
  ValidityCheckOptions options;
  options.reference_sets = 6;
  options.subsamples = 8;
  options.threads = threads;
  return options;
}

TEST(ValidityCheck, SameBytesAtAnyThreadCountAndThePlantedSegmentsFavoured) {
  // 3 segments of 40 give 120 respondents. Clusters 2 to 5 make four solutions, so solutions[1] is
  // the solution of 3.
  const DataRecords data = planted_records(3, 40);
  const RunControl run = run_of(2, 5);
  const std::vector<RunSolution> solutions = solutions_of(data, run);
  ValidityProgress one_progress;
  ValidityRecord one = check_validity(run, data, solutions, small_options(1), one_progress);
  ValidityProgress eight_progress;
  ValidityRecord eight = check_validity(run, data, solutions, small_options(8), eight_progress);
  // Both records are given the same run number, so the text comparison rests on the computed
  // figures alone.
  one.run_number = eight.run_number = 1;
  EXPECT_EQ(validity_record_text(one), validity_record_text(eight));
  // After an uncancelled run, the progress counter has reached its total.
  EXPECT_EQ(one_progress.done.load(), one_progress.total.load());
  EXPECT_EQ(one.gap_k, 3);
  ASSERT_EQ(one.solutions.size(), 4u);
  EXPECT_EQ(one.solutions[1].clusters, 3);
  // The three planted segments: the best silhouette, and every segment stable.
  for (const ValiditySolutionFigures& solution : one.solutions) {
    EXPECT_LE(*solution.silhouette, *one.solutions[1].silhouette) << solution.clusters;
  }
  // An empty stability label means the segment is neither "unstable" nor "doubtful".
  for (const ValiditySegmentFigures& segment : one.solutions[1].segments) EXPECT_EQ(segment.stability, "");
  EXPECT_GT(*one.solutions[1].stability, 0.95);
  // 96 of the 120 respondents, four fifths. Every one of the 120 enters the silhouette, with no
  // sampling.
  EXPECT_EQ(one.subsample_size, 96);
  EXPECT_FALSE(one.silhouette_sampled);
  EXPECT_EQ(one.silhouette_respondents, 120);
}

TEST(ValidityCheck, CancelledStopsWithNothing) {
  const DataRecords data = planted_records(3, 40);
  const RunControl run = run_of(2, 4);
  ValidityProgress progress;
  // cancel is set before the call, so the check throws ValidityCancelled instead of returning a
  // record.
  progress.cancel = true;
  EXPECT_THROW(check_validity(run, data, solutions_of(data, run), small_options(2), progress), ValidityCancelled);
}

ValidityRecord small_record() {
  ValidityRecord record;
  record.run_number = 4;
  record.respondents = 120;
  // The seed is 2^64 - 1, the largest 64-bit unsigned value, which must survive the round trip.
  record.seed = 18446744073709551615ull;
  record.start_code = 2;
  record.silhouette_respondents = 120;
  record.reference_sets = 20;
  record.reference_size = 120;
  record.gap = {{1, 5.5, 6.25, 0.75, 0.0125}, {2, 4.5, 6.0, 1.5, 0.02}};
  record.gap_k = 2;
  record.subsamples = 50;
  record.subsample_size = 96;
  ValiditySolutionFigures two;
  two.clusters = 2;
  two.within_ss = 120.5;
  two.calinski_harabasz = 412.25;
  two.silhouette = 0.6125;
  two.stability = 0.9875;
  two.segments = {{1, 60, 0.625, 0.99, ""}, {2, 60, 0.6, 0.7, "doubtful"}};
  ValiditySolutionFigures three = two;
  three.clusters = 3;
  // The solution of 3 has no Calinski-Harabasz value and is flagged as infinite, and its segment 3
  // has size 0 and no silhouette. This exercises the optional and flag fields in the text.
  three.calinski_harabasz.reset();
  three.calinski_harabasz_infinite = true;
  three.segments.push_back({3, 0, std::nullopt, 0.125, "unstable"});
  record.solutions = {two, three};
  return record;
}

TEST(ValidityRecord, TextRoundTripsThroughTheReader) {
  const std::string text = validity_record_text(small_record());
  const ValidityRecord read = parse_validity_record(text);
  EXPECT_EQ(validity_record_text(read), text);
  EXPECT_EQ(read.seed, 18446744073709551615ull);
  EXPECT_TRUE(read.solutions[1].calinski_harabasz_infinite);
  EXPECT_EQ(read.solutions[1].segments[2].stability, "unstable");
  EXPECT_FALSE(read.solutions[1].segments[2].silhouette.has_value());
}

TEST(ValidityRecord, DamagedRecordsAreRefusedWithAReason) {
  const std::string good = validity_record_text(small_record());
  const auto changed = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Only the first occurrence is replaced. If `from` is absent, the failure is recorded and the
    // good text comes back unchanged.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  struct Case {
    std::string text;
    std::string reason;
  };
  // Each reason must equal what() exactly. The seed is written as a string: 2^64 is refused as too
  // large, and a bare number is refused outright. Changing "clusters": 3 to 2 leaves two solutions
  // of 2, breaking the rising order.
  const Case cases[] = {
      {"", "it is not JSON"},
      {"[]", "\"format\" is missing"},
      {changed("korvan validity record", "korvan run record"), "it is not a validity record"},
      {changed("\"version\": 1", "\"version\": 2"), "it is not of version 1"},
      {changed("\"seed\": \"18446744073709551615\"", "\"seed\": \"18446744073709551616\""),
       "\"seed\" is not a 64-bit whole number"},
      {changed("\"seed\": \"18446744073709551615\"", "\"seed\": 5"), "\"seed\" is not a whole number"},
      {changed("\"k\": 2", "\"k\": 3"), "\"k\" is not a whole number from 2 to 2"},
      {changed("\"chosen_k\": 2", "\"chosen_k\": 3"), "\"chosen_k\" is not a whole number from 1 to 2"},
      {changed("\"silhouette\": 0.6125", "\"silhouette\": 1.5"), "\"silhouette\" is not a number in its range"},
      {changed("\"stability\": \"doubtful\"", "\"stability\": \"shaky\""),
       "\"stability\" is not \"unstable\", \"doubtful\" or empty"},
      {changed("\"clusters\": 3", "\"clusters\": 2"), "\"solutions\" are not in rising numbers of clusters"},
      {changed("\"subsample_size\": 96", "\"subsample_size\": 121"),
       "\"subsample_size\" is not a whole number from 1 to 120"},
  };
  for (const Case& c : cases) {
    try {
      parse_validity_record(c.text);
      ADD_FAILURE() << "accepted: " << c.reason;
    } catch (const ValidityRecordError& error) {
      EXPECT_EQ(std::string(error.what()), c.reason);
    }
  }
}

}  // namespace
}  // namespace korvan
