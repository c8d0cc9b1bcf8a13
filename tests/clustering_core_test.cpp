// The clustering computations on records in memory: the starts, the reclassification and the
// start strategy, with no console and no files.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

#include "engine/core/replication_objectives.h"
#include "statistics/cluster_validity.h"
#include "statistics/partition_agreement.h"
#include "engine/core/profile_statistics.h"
#include "engine/core/reclassification.h"
#include "engine/core/start_strategy.h"
#include "engine/core/starting_points.h"

namespace korvan {
namespace {

// Respondents numbered 101, 102, ... with the given values, as the run checks keep them.
DataRecords records_of(const std::vector<std::vector<float>>& values) {
  DataRecords records;
  records.variables = values.empty() ? 1 : static_cast<int>(values[0].size());
  for (std::size_t r = 0; r < values.size(); ++r) {
    records.floats.push_back(std::bit_cast<float>(static_cast<std::int32_t>(101 + r)));
    records.floats.insert(records.floats.end(), values[r].begin(), values[r].end());
    ++records.count;
  }
  return records;
}

void set_centres(CentreTable& centres, const std::vector<std::vector<float>>& rows) {
  for (std::size_t c = 0; c < rows.size(); ++c) std::copy(rows[c].begin(), rows[c].end(), centres[c].begin());
}

std::vector<float> centre(const CentreTable& centres, int c, int variables) {
  const auto& row = centres[static_cast<std::size_t>(c)];
  return {row.begin(), row.begin() + variables};
}

// The words of an initial solution held in a string, read as the file's reader reads them.
class TextWords final : public InitialSolutionWords {
 public:
  explicit TextWords(const std::string& text) : in_(text) {}
  std::optional<std::int32_t> next_respondent_number() override {
    const auto value = next();
    if (!value || *value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max()) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
  }
  GroupWord next_group(std::int16_t& group) override {
    const auto value = next();
    if (!value) return GroupWord::UNREADABLE;
    if (*value < std::numeric_limits<std::int16_t>::min() || *value > std::numeric_limits<std::int16_t>::max()) {
      return GroupWord::OUT_OF_RANGE;
    }
    group = static_cast<std::int16_t>(*value);
    return GroupWord::GROUP;
  }

 private:
  std::optional<long long> next() {
    std::string word;
    if (!(in_ >> word)) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
  }
  std::istringstream in_;
};

// The passes of one replication on one thread, with the record of every pass.
struct Passes {
  ReclassifyResult result;
  std::unique_ptr<ReplicationTables> tables = std::make_unique<ReplicationTables>();
  std::vector<PassRecord> records;
};

Passes reclassified(const DataRecords& data, const CentreTable& start, int k, int max_iterations, int outlier_distance) {
  Passes passes;
  passes.tables->centres = start;
  SerialSplitter serial;
  const ReclassifyInput input{&data, k, max_iterations, outlier_distance};
  passes.result = reclassify_replication(input, *passes.tables, serial, [&](const PassRecord& record) {
    passes.records.push_back(record);
    return true;
  });
  return passes;
}

// The memberships as the group file holds them.
std::string member_bytes(const ReplicationTables& tables, int n) {
  std::string bytes;
  for (int r = 0; r < n; ++r) bytes.push_back(static_cast<char>(MEMBER_BASE + tables.members[static_cast<std::size_t>(r)]));
  return bytes;
}

TEST(ClusteringCoreTest, ClosestPairAndDistancesTakeTheFirstAmongEquals) {
  CentreTable centres{};
  set_centres(centres, {{0, 0}, {3, 4}, {0, 0}, {3, 4}});
  int a = -1;
  int b = -1;
  EXPECT_EQ(closest_centre_pair(centres, 4, 2, a, b), 0.0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 2);
  // Centres 1e6 apart: squared distances far beyond 1e10 still give a pair and a nearest.
  set_centres(centres, {{0, 0}, {1e6f, 0}, {3e6f, 0}});
  EXPECT_EQ(closest_centre_pair(centres, 3, 2, a, b), 1e12);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  const float values[] = {2e6f, 0};
  float distances[3];
  EXPECT_EQ(distances_to_centres(centres, values, distances, 3, 2), 1e12);
  EXPECT_EQ(distances[0], 4e12f);
  EXPECT_EQ(distances[1], 1e12f);
  EXPECT_EQ(distances[2], 1e12f);
}

// The start looked at one respondent after another, the centres changing as it goes.
CentreTable distance_start_one_by_one(const DataRecords& records, int k) {
  CentreTable centres{};
  const int variables = records.variables;
  for (int c = 0; c < k; ++c) std::copy(records.values(c), records.values(c) + variables, centres[static_cast<std::size_t>(c)].data());
  int a = 0;
  int b = 1;
  double closest = closest_centre_pair(centres, k, variables, a, b);
  for (int n = k; n < records.count; ++n) {
    float distances[MAX_CLUSTERS];
    if (distances_to_centres(centres, records.values(n), distances, k, variables) > closest) {
      const int replaced = distances[a] < distances[b] ? a : b;
      std::copy(records.values(n), records.values(n) + variables, centres[static_cast<std::size_t>(replaced)].data());
      closest = closest_centre_pair(centres, k, variables, a, b);
    }
  }
  return centres;
}

// Respondents spreading wider down the file replace centres all along it, at the edges of
// the blocks the threads share and within them; the centres are those of one respondent at a
// time, whatever the threads.
TEST(DistanceStart, ThreadsGiveTheCentresOfOneRespondentAtATime) {
  DataRecords records;
  records.variables = 3;
  records.count = 20000;
  std::uint32_t seed = 12345;
  for (int n = 0; n < records.count; ++n) {
    records.floats.push_back(std::bit_cast<float>(n + 1));
    for (int v = 0; v < records.variables; ++v) {
      seed = seed * 1103515245u + 12345u;
      const float spread = n % 997 == 0 ? 1000.0f + static_cast<float>(n) : 1.0f + static_cast<float>(n) / 50.0f;
      records.floats.push_back(static_cast<float>(seed >> 16 & 0x7fff) / 32768.0f * spread);
    }
  }
  const StartRecords data{&records, records.count, records.count};
  ThreadPool pool(3);
  SerialSplitter serial;
  for (const int k : {2, 5, 10}) {
    const CentreTable expected = distance_start_one_by_one(records, k);
    for (WorkSplitter* split : {static_cast<WorkSplitter*>(&serial), static_cast<WorkSplitter*>(&pool)}) {
      CentreTable centres{};
      ASSERT_EQ(distance_based_centres(data, k, centres, *split), std::nullopt);
      EXPECT_EQ(centres, expected) << "k " << k;
    }
  }
}

TEST(ClusteringCoreTest, HierarchicalStartMergesTheFirstOfEquallyClosePairs) {
  struct Case {
    const char* name;
    std::vector<std::vector<float>> sample;
    int k;
    std::vector<float> centres;  // one variable each
  };
  const Case cases[] = {
      // (0, 1) and (1, 2) are both 4 apart: (0, 1) merges first, leaving {0, 2} and {4}.
      {"lower first row first", {{0}, {2}, {4}}, 2, {1, 4}},
      // (0, 1) and (0, 2) are both 4 apart: (0, 1), the lower second row, merges.
      {"lower second row first", {{0}, {2}, {-2}, {10}}, 3, {1, -2, 10}},
      // Complete linkage: once {0, 2} merge, their distance to 5 is the larger one, 25, so 5
      // and 9 (16) merge next; the nearer member's 9 would have merged {0, 2} with 5.
      {"complete linkage", {{0}, {2}, {5}, {9}}, 2, {1, 7}},
  };
  for (const Case& c : cases) {
    const auto rows = std::make_unique<SampleTable>();
    const auto pairs = std::make_unique<PairMatrix>();
    CentreTable centres{};
    for (std::size_t r = 0; r < c.sample.size(); ++r) (*rows)[r][0] = c.sample[r][0];
    hierarchical_centres(*rows, static_cast<int>(c.sample.size()), 1, c.k, *pairs, centres);
    std::vector<float> got;
    for (int i = 0; i < c.k; ++i) got.push_back(centres[static_cast<std::size_t>(i)][0]);
    EXPECT_EQ(got, c.centres) << c.name;
  }
}

TEST(ClusteringCoreTest, DensityStartLowersTheSimilarOfEachChosenRespondent) {
  // A and B are identical (similarity 1). A is chosen first (first of the two densest); then
  // every similarity of B drops to 0, so C (3) follows although B was denser than C at first.
  const auto rows = std::make_unique<SampleTable>();
  const auto similarity = std::make_unique<PairMatrix>();
  CentreTable centres{};
  for (std::size_t r = 0; r < 4; ++r) (*rows)[r][0] = std::vector<float>{0, 0, 3, 3.5f}[r];
  density_based_centres(*rows, 4, 1, 2, *similarity, centres);
  EXPECT_EQ(centres[0][0], 0.0f);
  EXPECT_EQ(centres[1][0], 3.0f);
}

TEST(ClusteringCoreTest, ReclassifySetsOutliersAsideFromTheSecondPass) {
  // Pass 0 assigns all seven (threshold infinite): {0, 0, 1} and {10, 10, 11, 40}; mean squared
  // distance 902 / 7, times 3 = 386.6. Pass 1: 40 lies 22.25 from 17.75, squared 495.06, above
  // the threshold: an outlier, the only change. Pass 2 changes nothing.
  const DataRecords data = records_of({{0}, {0}, {1}, {10}, {10}, {11}, {40}});
  CentreTable start{};
  set_centres(start, {{0}, {10}});
  const Passes passes = reclassified(data, start, 2, 10, 3);
  EXPECT_EQ(passes.result.smallest_cluster, 3);
  EXPECT_EQ(passes.result.outliers, 1);
  EXPECT_EQ(passes.result.iterations, 2);
  EXPECT_EQ(member_bytes(*passes.tables, 7), "AAABBB@");
  EXPECT_EQ(passes.tables->centres[0][0], 1.0f / 3.0f);
  EXPECT_EQ(passes.tables->centres[1][0], 31.0f / 3.0f);
  ASSERT_EQ(passes.records.size(), 3u);
  EXPECT_EQ(passes.records[0].changed, 7);
  EXPECT_EQ(passes.records[1].changed, 1);
  EXPECT_EQ(passes.records[1].outliers, 1);
  EXPECT_EQ(passes.records[2].changed, 0);
}

TEST(ClusteringCoreTest, ReclassifyTiesGoToTheLowerClusterAndEmptyClustersToZero) {
  // 1 is 1 from cluster 2 (at 0) and from cluster 5 (at 2): it joins cluster 2. Nobody joins
  // cluster 5, whose centre becomes 0. One pass: everyone counts as changed.
  const DataRecords data = records_of({{1}, {100}, {50}, {60}});
  CentreTable start{};
  set_centres(start, {{100}, {0}, {50}, {60}, {2}});
  const Passes passes = reclassified(data, start, 5, 1, 0);
  EXPECT_EQ(member_bytes(*passes.tables, 4), "BACD");
  EXPECT_EQ(passes.result.smallest_cluster, 0);
  EXPECT_EQ(passes.result.iterations, 1);
  EXPECT_EQ(passes.tables->centres[4][0], 0.0f);
  EXPECT_EQ(passes.tables->centres[1][0], 1.0f);
  ASSERT_EQ(passes.records.size(), 1u);
  EXPECT_EQ(passes.records[0].changed, 4);
}

TEST(ClusteringCoreTest, AReportThatSaysStopEndsThePasses) {
  const DataRecords data = records_of({{0}, {0}, {1}, {10}, {10}, {11}, {40}});
  CentreTable start{};
  set_centres(start, {{0}, {1}});
  const auto tables = std::make_unique<ReplicationTables>();
  tables->centres = start;
  SerialSplitter serial;
  int passes = 0;
  const ReclassifyResult result =
      reclassify_replication({&data, 2, 10, 0}, *tables, serial, [&](const PassRecord&) { return ++passes < 2; });
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(passes, 2);
}

// A data set of 500 respondents and 17 variables in three loose groups.
std::vector<std::vector<float>> generated_data() {
  std::vector<std::vector<float>> values;
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  };
  for (int r = 0; r < 500; ++r) {
    std::vector<float> row;
    for (int v = 0; v < 17; ++v) row.push_back(static_cast<float>(r % 3) * 1.7f + next() * 3.1f - static_cast<float>(v) * 0.01f);
    values.push_back(row);
  }
  return values;
}

std::uint64_t fingerprint(const std::string& bytes, const CentreTable& centres, int k, int variables) {
  std::uint64_t hash = 1469598103934665603ull;
  auto mix = [&](std::uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
  for (char c : bytes) mix(static_cast<std::uint8_t>(c));
  for (int c = 0; c < k; ++c) {
    for (int v = 0; v < variables; ++v) {
      const auto bits = std::bit_cast<std::uint32_t>(centres[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)]);
      for (int s = 0; s < 32; s += 8) mix(static_cast<std::uint8_t>(bits >> s));
    }
  }
  return hash;
}

TEST(ClusteringCoreTest, SameRecordsGiveTheSameBits) {
  const DataRecords data = records_of(generated_data());
  const StartRecords view{&data, data.count, data.count};
  const auto start_tables = std::make_unique<StartTables>();
  const auto rows = std::make_unique<SampleTable>();
  std::uint64_t prints[4];
  for (int i = 0; i < 4; ++i) {
    EngineRandom random;
    random.seed(1);
    CentreTable centres{};
    if (i % 2 == 0) {
      SerialSplitter serial;
      ASSERT_EQ(distance_based_centres(view, 4, centres, serial), std::nullopt);
    } else {
      ASSERT_EQ(sample_respondents(view, SAMPLE_SIZE, random, *start_tables, *rows), std::nullopt);
      hierarchical_centres(*rows, SAMPLE_SIZE, 17, 4, start_tables->pairs, centres);
    }
    const Passes passes = reclassified(data, centres, 4, 10, 2);
    prints[i] = fingerprint(member_bytes(*passes.tables, data.count), passes.tables->centres, 4, 17);
  }
  EXPECT_EQ(prints[0], prints[2]);
  EXPECT_EQ(prints[1], prints[3]);
  // Pinned from a first run and checked equal at -O0 with sanitizers, -O2 and -O3 with
  // -march=native: a change here means the arithmetic's order or widths changed.
  EXPECT_EQ(prints[0], 0xbb833e905111af6eull);
  EXPECT_EQ(prints[1], 0x36954bf545b8847aull);
}

// The sample's selection, against the rule written out here with both scans whole: each place i
// takes the first of the largest keys from i on, when that key is above zero. Among thousands of
// respondents the largest possible key turns up early and the scan may stop there; among a few
// hundred it may not turn up at all.
TEST(ClusteringCoreTest, SampleSelectionFollowsTheRule) {
  for (const int n : {40, 300, 5000, 32000}) {
    std::vector<std::vector<float>> values(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) values[static_cast<std::size_t>(r)] = {static_cast<float>(r)};
    const DataRecords records = records_of(values);
    for (const std::uint32_t seed : {1u, 7u, 12345u}) {
      EngineRandom random;
      random.seed(seed);
      EngineRandom expected_random;
      expected_random.seed(seed);
      const auto tables = std::make_unique<StartTables>();
      const auto rows = std::make_unique<SampleTable>();
      const int m = std::min(SAMPLE_SIZE, n);
      ASSERT_EQ(sample_respondents(StartRecords{&records, n, n}, m, random, *tables, *rows), std::nullopt);
      std::vector<int> list(static_cast<std::size_t>(n));
      std::vector<std::int8_t> keys(static_cast<std::size_t>(n));
      for (int j = 0; j < n; ++j) {
        list[static_cast<std::size_t>(j)] = j;
        keys[static_cast<std::size_t>(j)] = static_cast<std::int8_t>(static_cast<std::uint8_t>(expected_random.draw() % 256));
      }
      for (int i = 0; i < m; ++i) {
        std::int8_t largest = 0;
        for (int j = i; j < n; ++j) largest = std::max(largest, keys[static_cast<std::size_t>(j)]);
        if (largest <= 0) continue;
        int chosen = i;
        while (keys[static_cast<std::size_t>(chosen)] != largest) ++chosen;
        std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(chosen)]);
        std::swap(keys[static_cast<std::size_t>(i)], keys[static_cast<std::size_t>(chosen)]);
      }
      std::sort(list.begin(), list.begin() + m);
      for (int i = 0; i < m; ++i) {
        EXPECT_EQ((*rows)[static_cast<std::size_t>(i)][0], static_cast<float>(list[static_cast<std::size_t>(i)]))
            << n << " respondents, seed " << seed << ", place " << i;
      }
      EXPECT_EQ(random.state(), expected_random.state());
    }
  }
}

// The starts only compute: a fault comes back as a value and the program goes on. Three
// records are in memory; the file holds `in_file` of them.
TEST(ClusteringCoreTest, StartsReturnTheirFaults) {
  struct Case {
    const char* name;
    std::optional<int> in_file;  // nothing: the file no longer opens
    bool clusinit;
    std::function<std::optional<StartError>(const StartRecords&, InitialSolutionWords*, CentreTable&)> start;
    std::optional<StartError> fault;
  };
  const auto distance = [](const StartRecords& d, InitialSolutionWords*, CentreTable& centres) {
    SerialSplitter serial;
    return distance_based_centres(d, 2, centres, serial);
  };
  const auto sample = [](const StartRecords& d, InitialSolutionWords*, CentreTable&) {
    EngineRandom random;
    const auto tables = std::make_unique<StartTables>();
    const auto rows = std::make_unique<SampleTable>();
    return sample_respondents(d, 3, random, *tables, *rows);
  };
  const auto a_priori = [](const StartRecords& d, InitialSolutionWords* words, CentreTable& centres) {
    return a_priori_centres(d, words, {1, 2, 2}, 2, centres);
  };
  const Case cases[] = {
      {"distance, no file", std::nullopt, true, distance, StartError{StartFault::NO_DATA_FILE}},
      {"distance, fewer records than k", 1, true, distance, StartError{StartFault::DATA_FILE_UNREADABLE}},
      {"distance, k records are enough", 2, true, distance, std::nullopt},
      {"sample, no file", std::nullopt, true, sample, StartError{StartFault::NO_DATA_FILE}},
      {"a priori, no file", std::nullopt, true, a_priori, StartError{StartFault::NO_DATA_FILE}},
      {"a priori, no clusinit", 3, false, a_priori, StartError{StartFault::NO_INITIAL_SOLUTION}},
      {"a priori, a record lost", 2, true, a_priori, StartError{StartFault::DATA_FILE_UNREADABLE}},
      {"a priori, every record", 3, true, a_priori, std::nullopt},
  };
  const DataRecords records = records_of({{1}, {2}, {9}});
  CentreTable centres{};
  for (const Case& c : cases) {
    TextWords words("101 1 102 1 103 2");
    std::optional<StartError> got;
    EXPECT_NO_THROW(got = c.start(StartRecords{&records, 3, c.in_file}, c.clusinit ? &words : nullptr, centres))
        << c.name;
    EXPECT_EQ(got, c.fault) << c.name;
  }
  // The last start's centres: groups {1, 2} and {9}.
  EXPECT_EQ(centre(centres, 0, 1), (std::vector<float>{1.5f}));
  EXPECT_EQ(centre(centres, 1, 1), (std::vector<float>{9}));
}

TEST(ClusteringCoreTest, APrioriFaultsInTheirOrder) {
  struct Case {
    const char* name;
    const char* clusinit;
    int k;
    std::optional<StartFault> fault;
  };
  const Case cases[] = {
      {"fewer respondents than N", "101 1 1 102 2 2", 2, StartFault::INITIAL_SOLUTION_UNREADABLE},
      {"respondent numbers differ", "101 1 1 102 2 2 999 1 1", 2, StartFault::RESPONDENT_NUMBERS_DIFFER},
      {"a middle group number is not a number", "101 1 1 102 x 2 103 1 3", 3, StartFault::INITIAL_SOLUTION_UNREADABLE},
      {"a group of another solution beyond its range is no error here", "101 1 9 102 2 1 103 1 1", 2, std::nullopt},
      {"the group of the solution run beyond k", "101 1 9 102 2 1 103 1 1", 3, StartFault::GROUP_OUT_OF_RANGE},
      {"negative group", "101 1 1 102 -1 1 103 2 1", 2, StartFault::GROUP_OUT_OF_RANGE},
      {"too large for 16 bits is not wrapped to 1", "101 65537 1 102 2 2 103 1 3", 2, StartFault::GROUP_OUT_OF_RANGE},
      {"group 2 only of left-out respondents", "101 1 1 102 0 2 103 1 3", 2, StartFault::EMPTY_GROUP},
  };
  const DataRecords records = records_of({{1}, {2}, {3}});
  for (const Case& c : cases) {
    TextWords words(c.clusinit);
    CentreTable centres{};
    const auto got = a_priori_centres(StartRecords{&records, 3, 3}, &words, {1, 2, 3}, c.k, centres);
    EXPECT_EQ(got ? std::optional<StartFault>(got->fault) : std::nullopt, c.fault) << c.name;
  }
}

// The profile's two passes over records in memory, by groups of variables on any number of
// threads, give the bits of the plain arithmetic one respondent at a time.
TEST(ProfileStatisticsCore, PassesGiveTheFiguresOfOneRespondentAtATime) {
  std::vector<std::vector<float>> values;
  MembershipArea members{};
  std::uint32_t state = 99;
  constexpr int VARIABLES = 40;
  constexpr int RESPONDENTS = 300;
  for (int r = 0; r < RESPONDENTS; ++r) {
    std::vector<float> row;
    for (int v = 0; v < VARIABLES; ++v) {
      state = state * 1664525u + 1013904223u;
      row.push_back(static_cast<float>(state >> 9) / 4096.0f + static_cast<float>(r % 4));
    }
    values.push_back(row);
    members[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(MEMBER_BASE + r % 4);  // cluster 0: outliers
  }
  const DataRecords data = records_of(values);
  const int k = 3;
  const auto plain = std::make_unique<ProfileStatistics>();
  for (int r = 0; r < RESPONDENTS; ++r) {
    if (r % 4 != 0) add_to_cluster_sums(VARIABLES, r % 4, values[static_cast<std::size_t>(r)].data(), *plain);
  }
  compute_means(VARIABLES, k, *plain);
  for (int r = 0; r < RESPONDENTS; ++r) {
    if (r % 4 != 0) add_to_within_squares(VARIABLES, r % 4, values[static_cast<std::size_t>(r)].data(), *plain);
  }
  compute_f_ratios(VARIABLES, k, *plain);
  for (const bool wide : {true, false}) {
    for (const int threads : {1, 3}) {
      const auto stats = std::make_unique<ProfileStatistics>();
      ProfileInput input{&data, &members, RESPONDENTS, VARIABLES, k, threads};
      input.wide_instructions = wide;
      const std::string where = std::to_string(threads) + " threads, wide " + std::to_string(wide);
      EXPECT_EQ(accumulate_cluster_sums(input, *stats), RESPONDENTS / 4) << where;
      accumulate_within_squares(input, *stats);
      compute_f_ratios(VARIABLES, k, *stats);
      EXPECT_EQ(stats->sizes, plain->sizes) << where;
      EXPECT_EQ(stats->lowest, plain->lowest) << where;
      EXPECT_EQ(stats->highest, plain->highest) << where;
      EXPECT_EQ(stats->means, plain->means) << where;
      EXPECT_EQ(stats->within_squares, plain->within_squares) << where;
      EXPECT_EQ(stats->f_ratios, plain->f_ratios) << where;
      EXPECT_EQ(stats->overall_f, plain->overall_f) << where;
    }
  }
}

TEST(StartStrategy, CombinationRule) {
  struct Case {
    int strategy;
    int replications;
    const char* codes;
  };
  const Case cases[] = {
      {1, 3, "111"}, {2, 2, "22"}, {3, 1, "3"}, {4, 1, "1"}, {4, 2, "12"},
      {4, 10, "1232323232"}, {5, 1, "5"}, {5, 3, "125"}, {0, 3, "123"}, {9, 4, "1232"},
  };
  for (const Case& c : cases) {
    std::string codes;
    for (int i = 0; i < c.replications; ++i) codes += std::to_string(choose_start_strategy(c.strategy, i, c.replications));
    EXPECT_EQ(codes, c.codes) << c.strategy << " " << c.replications;
  }
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// Six respondents of one variable (0, 2, 10, 12, 20, 22) in two replications: three pairs, and
// two clusters with the last respondent an outlier. Figures worked out by hand.
TEST(ReplicationObjectives, WithinSumsBestReplicationAndAdjustedRand) {
  DataRecords data;
  data.count = 6;
  data.variables = 1;
  for (const float value : {0.0f, 2.0f, 10.0f, 12.0f, 20.0f, 22.0f}) {
    data.floats.push_back(0.0f);  // the respondent number's place
    data.floats.push_back(value);
  }
  ReplicationMembers members;
  for (const std::vector<int>& clusters : {std::vector<int>{1, 1, 2, 2, 3, 3}, std::vector<int>{1, 1, 1, 2, 2, 0}}) {
    auto area = std::make_unique<MembershipArea>();
    for (std::size_t n = 0; n < clusters.size(); ++n) (*area)[n] = static_cast<std::uint8_t>(MEMBER_BASE + clusters[n]);
    members.push_back(std::move(area));
  }
  SectionFigures section;
  section.replications.resize(2);
  record_replication_objectives(data, members, false, section);
  EXPECT_EQ(section.replications[0].within_ss, 6.0);
  EXPECT_EQ(section.replications[0].variance_explained, 98.52);  // 1 - 6 / 406
  EXPECT_EQ(section.replications[1].within_ss, 88.0);            // outlier 22 left out
  EXPECT_EQ(section.replications[1].variance_explained, 66.26);  // 1 - 88 / 260.8
  EXPECT_EQ(section.best_replication, 1);
  EXPECT_EQ(section.best_within_ss, 6.0);
  // Pairs together in both 1, in the first 3, in the second 4, of 15: (1 - 0.8) / (3.5 - 0.8).
  EXPECT_EQ(section.adjusted_rand[0][1], 0.0741);
  EXPECT_EQ(section.adjusted_rand[1][0], 0.0741);
  EXPECT_FALSE(section.adjusted_rand[0][0].has_value());
  EXPECT_FALSE(section.copies);
  record_best_against_chosen(2, section);
  EXPECT_EQ(section.ari_best_chosen, 0.0741);
  record_best_against_chosen(1, section);
  EXPECT_EQ(section.ari_best_chosen, 1.0);

  // The replications' sums on several threads: the same figures.
  SectionFigures threaded;
  threaded.replications.resize(2);
  record_replication_objectives(data, members, true, threaded, 4);
  EXPECT_EQ(threaded.replications[1].within_ss, section.replications[1].within_ss);
  EXPECT_EQ(threaded.replications[0].variance_explained, section.replications[0].variance_explained);
  EXPECT_EQ(threaded.adjusted_rand, section.adjusted_rand);
  EXPECT_TRUE(threaded.copies);
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// The replications' sums are formed together, several chains at once, and once for replications
// with the same memberships: each must still be partition_spread's figure for it alone. Values
// of many magnitudes so that a term added out of order would show; 37 variables leave a tail
// after whole groups of eight; the replications repeat one another (one under other cluster
// numbers), leave different respondents out, one leaves every respondent out. Their agreements
// are each pair's own.
TEST(ReplicationObjectives, SumsFormedTogetherAreEachReplicationsOwn) {
  constexpr int RESPONDENTS = 203;
  constexpr int VARIABLES = 37;
  DataRecords data;
  data.count = RESPONDENTS;
  data.variables = VARIABLES;
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int n = 0; n < RESPONDENTS; ++n) {
    data.floats.push_back(0.0f);
    for (int v = 0; v < VARIABLES; ++v) {
      data.floats.push_back(static_cast<float>(next() % 100000) / static_cast<float>(1 + next() % 997));
    }
  }
  std::vector<std::vector<int>> memberships;
  for (int r = 0; r < 6; ++r) {
    std::vector<int> clusters(RESPONDENTS);
    for (int n = 0; n < RESPONDENTS; ++n) clusters[static_cast<std::size_t>(n)] = 1 + static_cast<int>(next() % 5);
    if (r % 2 == 1) {
      for (int n = r; n < RESPONDENTS; n += 7 + r) clusters[static_cast<std::size_t>(n)] = 0;
    }
    memberships.push_back(clusters);
  }
  memberships.push_back(memberships[2]);
  memberships.push_back(memberships[1]);
  memberships.push_back(std::vector<int>(RESPONDENTS, 0));
  memberships.push_back(memberships[0]);
  // The same partition as replication 4 under other cluster numbers: formed once with it.
  std::vector<int> renumbered = memberships[3];
  for (int& cluster : renumbered) cluster = cluster == 0 ? 0 : 6 - cluster;
  memberships.push_back(renumbered);
  ReplicationMembers members;
  for (const std::vector<int>& clusters : memberships) {
    auto area = std::make_unique<MembershipArea>();
    for (std::size_t n = 0; n < clusters.size(); ++n) (*area)[n] = static_cast<std::uint8_t>(MEMBER_BASE + clusters[n]);
    members.push_back(std::move(area));
  }
  const RespondentRows rows{data.floats.data() + 1, RESPONDENTS, VARIABLES, data.stride()};
  for (const int threads : {1, 3, 8}) {
    SectionFigures section;
    section.replications.resize(memberships.size());
    record_replication_objectives(data, members, false, section, threads);
    for (std::size_t r = 0; r < memberships.size(); ++r) {
      const PartitionSpreadRecord alone = partition_spread(rows, memberships[r]);
      EXPECT_EQ(section.replications[r].within_ss, as_printed(alone.within_ss, 4)) << r << " " << threads;
      if (alone.variance_explained) {
        ASSERT_TRUE(section.replications[r].variance_explained.has_value()) << r;
        EXPECT_EQ(*section.replications[r].variance_explained, as_printed(100.0 * *alone.variance_explained, 2)) << r;
      } else {
        EXPECT_FALSE(section.replications[r].variance_explained.has_value()) << r;
      }
      for (std::size_t q = 0; q < memberships.size(); ++q) {
        if (q == r) continue;
        ASSERT_TRUE(section.adjusted_rand[r][q].has_value()) << r << " " << q;
        EXPECT_EQ(*section.adjusted_rand[r][q], as_printed(adjusted_rand_index(memberships[r], memberships[q]), 4))
            << r << " " << q << " " << threads;
      }
    }
  }
}

}  // namespace
}  // namespace korvan
