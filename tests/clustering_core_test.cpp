#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>

#include "formats/data_file.h"
#include "engine/run_file_checks.h"
#include "engine/engine_fail.h"
#include "formats/file_names.h"
#include "engine/reclassification.h"
#include "engine/start_steps.h"
#include "test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;

// Respondents numbered 101, 102, ... with the given values.
std::vector<RespondentRecord> respondents(const std::vector<std::vector<float>>& values) {
  std::vector<RespondentRecord> list;
  for (std::size_t r = 0; r < values.size(); ++r) list.push_back({static_cast<std::int32_t>(101 + r), values[r]});
  return list;
}

class ClusteringCoreTest : public ConsoleTest {
 protected:
  ClusteringCoreTest() {
    set_engine_argument_count(2);
    engine_ = std::make_unique<EngineState>();
    engine_->run = default_run(1, "Core", 32000, 1);
    engine_->run.outlier_distance = 0;
  }
  // Writes clusdat.01 and sets N, m and the variable count from it.
  void use_data(const std::vector<std::vector<float>>& values) {
    const auto variables = static_cast<std::int16_t>(values.empty() ? 1 : values[0].size());
    write_file("clusdat.01", data_file_bytes(plain_data_header(variables), respondents(values)));
    engine_->run.variables = variables;
    engine_->respondents_present = static_cast<std::int16_t>(values.size());
    engine_->sample_size = static_cast<std::int16_t>(std::min<std::size_t>(SAMPLE_SIZE, values.size()));
  }
  void set_centres(const std::vector<std::vector<float>>& rows) {
    for (std::size_t c = 0; c < rows.size(); ++c) {
      std::copy(rows[c].begin(), rows[c].end(), engine_->centres[c].begin());
    }
  }
  std::vector<float> centre(int c) const {
    const auto& row = engine_->centres[static_cast<std::size_t>(c)];
    return {row.begin(), row.begin() + engine_->run.variables};
  }
  const ScreenState& last_wait() { return keys().log().screens_at_key_waits.back(); }

  TempFolder folder_;
  std::unique_ptr<EngineState> engine_;
};

TEST_F(ClusteringCoreTest, ClosestPairAndDistancesTakeTheFirstAmongEquals) {
  set_centres({{0, 0}, {3, 4}, {0, 0}, {3, 4}});
  int a = -1;
  int b = -1;
  EXPECT_EQ(closest_centre_pair(engine_->centres, 4, 2, a, b), 0.0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 2);
  // Centres 1e6 apart: squared distances far beyond 1e10 still give a pair and a nearest.
  set_centres({{0, 0}, {1e6f, 0}, {3e6f, 0}});
  EXPECT_EQ(closest_centre_pair(engine_->centres, 3, 2, a, b), 1e12);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  const float values[] = {2e6f, 0};
  float distances[3];
  EXPECT_EQ(distances_to_centres(engine_->centres, values, distances, 3, 2), 1e12);
  EXPECT_EQ(distances[0], 4e12f);
  EXPECT_EQ(distances[1], 1e12f);
  EXPECT_EQ(distances[2], 1e12f);
}

TEST_F(ClusteringCoreTest, DistanceBasedStartReplacesTheLaterMemberOnATie) {
  // The first three respondents are equal: the closest pair is (0, 1) at 0. (3, 4) lies 25
  // from all three and replaces centre 1, the later member; then (0, 2) is closest, and (1, 0),
  // 1 from both of its members, replaces centre 2. (0.5, 0) is nearer than 1 and changes nothing.
  use_data({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {3, 4}, {1, 0}, {0.5f, 0}});
  start_distance_based(*engine_, 3);
  EXPECT_EQ(centre(0), (std::vector<float>{0, 0}));
  EXPECT_EQ(centre(1), (std::vector<float>{3, 4}));
  EXPECT_EQ(centre(2), (std::vector<float>{1, 0}));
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

TEST_F(ClusteringCoreTest, SampleHoldsEveryRespondentUpTo50AndRandomOnesBeyond) {
  std::vector<std::vector<float>> values;
  for (int r = 0; r < 60; ++r) values.push_back({static_cast<float>(r)});
  use_data({values.begin(), values.begin() + 12});
  engine_->random.seed(1);
  draw_sample(*engine_);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(engine_->sample_rows[static_cast<std::size_t>(i)][0], static_cast<float>(i));

  // 60 respondents, run 3: the keys of the generator's first 60 draws from seed 3 leave out
  // positions 3, 12, 21, 26, 27, 50, 52, 55, 56 and 59 (worked out apart from the engine).
  use_data(values);
  engine_->random.seed(3);
  draw_sample(*engine_);
  std::vector<float> sampled;
  for (int i = 0; i < 50; ++i) sampled.push_back(engine_->sample_rows[static_cast<std::size_t>(i)][0]);
  std::vector<float> expected;
  for (int r = 0; r < 60; ++r) {
    if (r != 3 && r != 12 && r != 21 && r != 26 && r != 27 && r != 50 && r != 52 && r != 55 && r != 56 && r != 59) {
      expected.push_back(static_cast<float>(r));
    }
  }
  EXPECT_EQ(sampled, expected);
}

TEST_F(ClusteringCoreTest, HierarchicalStartMergesTheFirstOfEquallyClosePairs) {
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
    use_data(c.sample);
    for (std::size_t r = 0; r < c.sample.size(); ++r) engine_->sample_rows[r][0] = c.sample[r][0];
    start_hierarchical(*engine_, c.k);
    std::vector<float> got;
    for (int i = 0; i < c.k; ++i) got.push_back(centre(i)[0]);
    EXPECT_EQ(got, c.centres) << c.name;
  }
}

TEST_F(ClusteringCoreTest, DensityStartLowersTheSimilarOfEachChosenRespondent) {
  // A and B are identical (similarity 1). A is chosen first (first of the two densest); then
  // every similarity of B drops to 0, so C (3) follows although B was denser than C at first.
  use_data({{0}, {0}, {3}, {3.5f}});
  for (std::size_t r = 0; r < 4; ++r) engine_->sample_rows[r][0] = std::vector<float>{0, 0, 3, 3.5f}[r];
  start_density_based(*engine_, 2);
  EXPECT_EQ(centre(0)[0], 0.0f);
  EXPECT_EQ(centre(1)[0], 3.0f);
}

TEST_F(ClusteringCoreTest, ReclassifySetsOutliersAsideFromTheSecondPass) {
  // Pass 0 assigns all seven (threshold infinite): {0, 0, 1} and {10, 10, 11, 40}; mean squared
  // distance 902 / 7, times 3 = 386.6. Pass 1: 40 lies 22.25 from 17.75, squared 495.06, above
  // the threshold: an outlier, the only change. Pass 2 changes nothing.
  use_data({{0}, {0}, {1}, {10}, {10}, {11}, {40}});
  engine_->run.outlier_distance = 3;
  set_centres({{0}, {10}});
  const ReclassifyResult result = reclassify(*engine_, 2, 2);
  EXPECT_EQ(result.smallest_cluster, 3);
  EXPECT_EQ(result.outliers, 1);
  EXPECT_EQ(read_file("group03"), "AAABBB@");
  EXPECT_EQ(centre(0)[0], 1.0f / 3.0f);
  EXPECT_EQ(centre(1)[0], 31.0f / 3.0f);
  const std::string row3 = trimmed_row(console_state(), 3, 35);
  EXPECT_EQ(row3, "Iteration  2: Reclassified     0");
  EXPECT_EQ(trimmed_row(console_state(), 4, 35), "              Outliers:        1");
  EXPECT_EQ(screen_row_text(6).substr(40, 4), "   2");  // replication 3's column
}

TEST_F(ClusteringCoreTest, ReclassifyTiesGoToTheLowerClusterAndEmptyClustersToZero) {
  // 1 is 1 from cluster 2 (at 0) and from cluster 5 (at 2): it joins cluster 2. Nobody joins
  // cluster 5, whose centre becomes 0. One pass: everyone counts as changed.
  use_data({{1}, {100}, {50}, {60}});
  engine_->run.max_iterations = 1;
  set_centres({{100}, {0}, {50}, {60}, {2}});
  const ReclassifyResult result = reclassify(*engine_, 0, 5);
  EXPECT_EQ(read_file("group01"), "BACD");
  EXPECT_EQ(result.smallest_cluster, 0);
  EXPECT_EQ(centre(4)[0], 0.0f);
  EXPECT_EQ(centre(1)[0], 1.0f);
  EXPECT_EQ(trimmed_row(console_state(), 3, 35), "Classified 4 individuals");
  EXPECT_EQ(trimmed_row(console_state(), 4, 35), "");  // no outliers asked
  EXPECT_EQ(screen_row_text(6).substr(32, 4), "   1");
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

TEST_F(ClusteringCoreTest, SameFilesGiveTheSameBits) {
  use_data(generated_data());
  engine_->run.outlier_distance = 2;
  std::uint64_t prints[4];
  for (int i = 0; i < 4; ++i) {
    engine_->random.seed(1);
    if (i % 2 == 0) {
      start_distance_based(*engine_, 4);
    } else {
      draw_sample(*engine_);
      start_hierarchical(*engine_, 4);
    }
    reclassify(*engine_, 0, 4);
    prints[i] = fingerprint(read_file("group01"), engine_->centres, 4, 17);
  }
  EXPECT_EQ(prints[0], prints[2]);
  EXPECT_EQ(prints[1], prints[3]);
  // Pinned from a first run and checked equal at -O0 with sanitizers, -O2 and -O3 with
  // -march=native: a change here means the arithmetic's order or widths changed.
  EXPECT_EQ(prints[0], 0xbb833e905111af6eull);
  EXPECT_EQ(prints[1], 0x36954bf545b8847aull);
  EXPECT_EQ(read_file("group01").size(), 500u);
}

TEST_F(ClusteringCoreTest, EndBetweenPassesEndsTheProgramWithoutAGroupFile) {
  use_data({{0}, {0}, {1}, {10}, {10}, {11}, {40}});
  set_centres({{0}, {1}});
  keys().type_ahead('x');  // read and dropped after the first pass
  keys().type_ahead(KEY_END);
  EXPECT_EQ(ending_status([&] { reclassify(*engine_, 0, 2); }), 0);
  EXPECT_FALSE(file_exists("group01"));
  EXPECT_EQ(keys().log().key_waits, 2);
  EXPECT_EQ(console_state().cells[5][5].character, ' ');  // started with an argument: cleared
}

// Every data-file failure of the starts and the reclassification, with its location code.
TEST_F(ClusteringCoreTest, DataFileScreensCarryTheirLocationCodes) {
  struct Case {
    const char* name;
    bool file;  // false: no data file at all
    std::function<void(EngineState&)> step;
    std::string rows;  // rows 12 and 14 from column 10
  };
  const Case cases[] = {
      {"distance start, no file", false, [](EngineState& e) { start_distance_based(e, 3); },
       "NO CLUSDAT FILE IS AVAILABLE.|Press any key to continue.    6"},
      {"distance start, short file", true, [](EngineState& e) { start_distance_based(e, 3); },
       "THERE IS AN ERROR READING THE CLUSDAT FILE.|Press any key to continue.    7"},
      {"sample, no file", false, [](EngineState& e) { draw_sample(e); },
       "NO CLUSDAT FILE IS AVAILABLE.|Press any key to continue.    11"},
      {"a priori, no file", false, [](EngineState& e) { start_a_priori(e, 2); },
       "NO CLUSDAT FILE IS AVAILABLE.|Press any key to continue.    13"},
      {"a priori, short file", true, [](EngineState& e) { start_a_priori(e, 2); },
       "THERE IS AN ERROR READING THE CLUSDAT FILE.|Press any key to continue.    14"},
      {"reclassify, no file", false, [](EngineState& e) { reclassify(e, 0, 2); },
       "NO CLUSDAT FILE IS AVAILABLE.|Press any key to continue.    2"},
      {"reclassify, short file", true, [](EngineState& e) { reclassify(e, 0, 2); },
       "THERE IS AN ERROR READING THE CLUSDAT FILE.|Press any key to continue.    3"},
  };
  write_text("clusinit.01", "101 1 102 2 103 1 104 2 105 1");
  for (const Case& c : cases) {
    std::remove("clusdat.01");
    if (c.file) write_file("clusdat.01", data_file_bytes(plain_data_header(1), respondents({{1}, {2}})));
    engine_->run.variables = 1;
    engine_->run.min_clusters = 2;
    engine_->run.max_clusters = 2;
    engine_->respondents_present = 5;  // the file changed since the run checks
    keys().press(' ');
    EXPECT_EQ(ending_status([&] { c.step(*engine_); }), 1) << c.name;
    EXPECT_EQ(trimmed_row(last_wait(), 12, 10) + "|" + trimmed_row(last_wait(), 14, 10), c.rows) << c.name;
  }
}

// The starts themselves only compute: a fault comes back as a value, nothing is drawn, no key is
// awaited and the program goes on. Three records are in memory; the file holds `in_file` of them.
TEST_F(ClusteringCoreTest, StartsReturnTheirFaultsWithoutEndingTheProgram) {
  struct Case {
    const char* name;
    std::optional<int> in_file;  // nothing: the file no longer opens
    bool clusinit;
    std::function<std::optional<StartError>(const StartRecords&, EngineState&)> start;
    std::optional<StartError> fault;
  };
  const auto distance = [](const StartRecords& d, EngineState& e) {
    SerialSplitter serial;
    return distance_based_centres(d, 2, e.centres, serial);
  };
  const auto sample = [](const StartRecords& d, EngineState& e) {
    return sample_respondents(d, 3, e.random, e.start_tables, e.sample_rows);
  };
  const auto a_priori = [](const StartRecords& d, EngineState& e) { return a_priori_centres(d, e.run, 2, e.centres); };
  const Case cases[] = {
      {"distance, no file", std::nullopt, true, distance, StartError{StartFault::NO_DATA_FILE, 6}},
      {"distance, fewer records than k", 1, true, distance, StartError{StartFault::DATA_FILE_UNREADABLE, 7}},
      {"distance, k records are enough", 2, true, distance, std::nullopt},
      {"sample, no file", std::nullopt, true, sample, StartError{StartFault::NO_DATA_FILE, 11}},
      {"a priori, no file", std::nullopt, true, a_priori, StartError{StartFault::NO_DATA_FILE, 13}},
      {"a priori, no clusinit", 3, false, a_priori, StartError{StartFault::NO_INITIAL_SOLUTION, 0}},
      {"a priori, a record lost", 2, true, a_priori, StartError{StartFault::DATA_FILE_UNREADABLE, 14}},
      {"a priori, every record", 3, true, a_priori, std::nullopt},
  };
  use_data({{1}, {2}, {9}});
  engine_->run.min_clusters = 2;
  engine_->run.max_clusters = 2;
  DataRecords records;
  check_data_file(1, 1, 3, 1, engine_->header, &records);
  for (const Case& c : cases) {
    std::remove("clusinit.01");
    if (c.clusinit) write_text("clusinit.01", "101 1 102 1 103 2");
    std::optional<StartError> got;
    EXPECT_NO_THROW(got = c.start(StartRecords{&records, 3, c.in_file}, *engine_)) << c.name;
    EXPECT_EQ(got, c.fault) << c.name;
    EXPECT_TRUE(keys().log().screens_at_key_waits.empty()) << c.name;
    EXPECT_EQ(text_at(12, 0), "") << c.name;
  }
  // The last start's centres: groups {1, 2} and {9}.
  EXPECT_EQ(centre(0), (std::vector<float>{1.5f}));
  EXPECT_EQ(centre(1), (std::vector<float>{9}));
}

TEST_F(ClusteringCoreTest, APrioriStartAveragesTheGroupsOfItsColumn) {
  // Runs of 2 to 4 clusters: each respondent has its number and three group numbers.
  use_data({{1, 10}, {3, 30}, {5, 50}, {7, 70}});
  engine_->run.min_clusters = 2;
  engine_->run.max_clusters = 4;
  write_text("clusinit.01", "101 1 1 1\r\n102 2 0 2\r\n103 1 2 3\n104 2 3 4\n105 garbage after N is never read");
  engine_->centres[5][0] = 99;  // all ten rows start at zero
  start_a_priori(*engine_, 3);
  EXPECT_EQ(centre(0), (std::vector<float>{1, 10}));  // 102 is left out (group 0)
  EXPECT_EQ(centre(1), (std::vector<float>{5, 50}));
  EXPECT_EQ(centre(2), (std::vector<float>{7, 70}));
  EXPECT_EQ(engine_->centres[5][0], 0.0f);
  start_a_priori(*engine_, 2);
  EXPECT_EQ(centre(0), (std::vector<float>{3, 30}));
  EXPECT_EQ(centre(1), (std::vector<float>{5, 50}));
  // A number written with many leading zeros is still one number.
  write_text("clusinit.01", "101 1 1 1\n102 " + std::string(45, '0') + "2 0 2\n103 1 2 3\n104 2 3 4\n");
  start_a_priori(*engine_, 2);
  EXPECT_EQ(centre(0), (std::vector<float>{3, 30}));
  EXPECT_EQ(centre(1), (std::vector<float>{5, 50}));
}

TEST_F(ClusteringCoreTest, APrioriScreensInTheirOrder) {
  struct Case {
    const char* name;
    const char* clusinit;  // nullptr: no file
    int k;
    const char* message;
  };
  const Case cases[] = {
      {"no clusinit", nullptr, 2, "NO CLUSINIT FILE IS AVAILABLE."},
      {"fewer respondents than N", "101 1 1 102 2 2", 2, "THERE IS AN ERROR READING THE CLUSINIT FILE."},
      {"respondent numbers differ", "101 1 1 102 2 2 999 1 1", 2, "RESPONDENT NUMBERS IN CLUSDAT and CLUSINIT DO NOT AGREE."},
      {"a middle group number is not a number", "101 1 1 102 x 2 103 1 3", 3, "THERE IS AN ERROR READING THE CLUSINIT FILE."},
      {"a group of another solution beyond its range is no error here", "101 1 9 102 2 1 103 1 1", 2, ""},
      {"the group of the solution run beyond k", "101 1 9 102 2 1 103 1 1", 3, "GROUP NUMBERS IN CLUSINIT ARE NOT WITHIN ACCEPTABLE RANGE."},
      {"negative group", "101 1 1 102 -1 1 103 2 1", 2, "GROUP NUMBERS IN CLUSINIT ARE NOT WITHIN ACCEPTABLE RANGE."},
      {"too large for 16 bits is not wrapped to 1", "101 65537 1 102 2 2 103 1 3", 2, "GROUP NUMBERS IN CLUSINIT ARE NOT WITHIN ACCEPTABLE RANGE."},
      {"group 2 only of left-out respondents", "101 1 1 102 0 2 103 1 3", 2, "SOME GROUP HAS NO MEMBERS IN CLUSINIT."},
  };
  use_data({{1}, {2}, {3}});
  engine_->run.min_clusters = 2;
  engine_->run.max_clusters = 3;
  for (const Case& c : cases) {
    std::remove("clusinit.01");
    if (c.clusinit) write_text("clusinit.01", c.clusinit);
    if (!*c.message) {
      start_a_priori(*engine_, c.k);
      continue;
    }
    keys().press(' ');
    EXPECT_EQ(ending_status([&] { start_a_priori(*engine_, c.k); }), 1) << c.name;
    EXPECT_EQ(trimmed_row(last_wait(), 12, 10), c.message) << c.name;
    EXPECT_EQ(trimmed_row(last_wait(), 14, 10), "Press any key to continue.") << c.name;
    EXPECT_EQ(last_wait().cells[10][4].attribute, 0x4F) << c.name;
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
