#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>

#include "formats/data_file.h"
#include "engine/engine_fail.h"
#include "formats/file_names.h"
#include "engine/core/reclassification.h"
#include "engine/replication_progress.h"
#include "engine/replication_run.h"
#include "engine/run_file_checks.h"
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

// One replication in the driver's thread as a section shows it: the records as the pass meets
// them, the passes with their progress rows and the End key between them, the replication's
// count of iterations and its group file; the final centres stand in engine.tables.centres.
ReclassifyResult reclassify(EngineState& engine, int replication, int k) {
  const std::shared_ptr<const DataRecords> data = records_for_reclassification(engine.run);
  const auto tables = std::make_unique<ReplicationTables>();
  tables->centres = engine.tables.centres;
  const ReclassifyInput input{data.get(), k, engine.run.control.max_iterations, engine.run.control.outlier_distance};
  SerialSplitter serial;
  int pass = 0;
  const ReclassifyResult result = reclassify_replication(input, *tables, serial, [&](const PassRecord& record) {
    show_pass_rows(record, pass++, input.outlier_distance);
    return record.changed == 0 || !end_key_pressed();
  });
  if (result.stopped) end_between_passes();
  engine.tables.centres = tables->centres;
  show_iterations(replication, result.iterations);
  write_group_file(replication, data->count, *membership_bytes(data->count, tables->members));
  return result;
}

class ClusteringStepsTest : public ConsoleTest {
 protected:
  ClusteringStepsTest() {
    engine_ = std::make_unique<EngineState>();
    engine_->run.control = default_run(1, "Core", 32000, 1);
    engine_->run.control.outlier_distance = 0;
  }
  // Writes clusdat.01 and sets N, m and the variable count from it.
  void use_data(const std::vector<std::vector<float>>& values) {
    const auto variables = static_cast<std::int16_t>(values.empty() ? 1 : values[0].size());
    write_file("clusdat.01", data_file_bytes(plain_data_header(variables), respondents(values)));
    engine_->run.control.variables = variables;
    engine_->run.respondents_present = static_cast<std::int16_t>(values.size());
    engine_->run.sample_size = static_cast<std::int16_t>(std::min<std::size_t>(SAMPLE_SIZE, values.size()));
  }
  void set_centres(const std::vector<std::vector<float>>& rows) {
    for (std::size_t c = 0; c < rows.size(); ++c) {
      std::copy(rows[c].begin(), rows[c].end(), engine_->tables.centres[c].begin());
    }
  }
  std::vector<float> centre(int c) const {
    const auto& row = engine_->tables.centres[static_cast<std::size_t>(c)];
    return {row.begin(), row.begin() + engine_->run.control.variables};
  }
  const ScreenState& last_wait() { return keys().log().screens_at_key_waits.back(); }

  TempFolder folder_;
  std::unique_ptr<EngineState> engine_;
};

TEST_F(ClusteringStepsTest, DistanceBasedStartReplacesTheLaterMemberOnATie) {
  // The first three respondents are equal: the closest pair is (0, 1) at 0. (3, 4) lies 25
  // from all three and replaces centre 1, the later member; then (0, 2) is closest, and (1, 0),
  // 1 from both of its members, replaces centre 2. (0.5, 0) is nearer than 1 and changes nothing.
  use_data({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {3, 4}, {1, 0}, {0.5f, 0}});
  start_distance_based(engine_->run, engine_->settings, engine_->tables, 3);
  EXPECT_EQ(centre(0), (std::vector<float>{0, 0}));
  EXPECT_EQ(centre(1), (std::vector<float>{3, 4}));
  EXPECT_EQ(centre(2), (std::vector<float>{1, 0}));
}

TEST_F(ClusteringStepsTest, SampleHoldsEveryRespondentUpTo50AndRandomOnesBeyond) {
  std::vector<std::vector<float>> values;
  for (int r = 0; r < 60; ++r) values.push_back({static_cast<float>(r)});
  use_data({values.begin(), values.begin() + 12});
  engine_->tables.random.seed(1);
  draw_sample(engine_->run, engine_->tables);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(engine_->tables.sample_rows[static_cast<std::size_t>(i)][0], static_cast<float>(i));

  // 60 respondents, run 3: the keys of the generator's first 60 draws from seed 3 leave out
  // positions 3, 12, 21, 26, 27, 50, 52, 55, 56 and 59 (worked out apart from the engine).
  use_data(values);
  engine_->tables.random.seed(3);
  draw_sample(engine_->run, engine_->tables);
  std::vector<float> sampled;
  for (int i = 0; i < 50; ++i) sampled.push_back(engine_->tables.sample_rows[static_cast<std::size_t>(i)][0]);
  std::vector<float> expected;
  for (int r = 0; r < 60; ++r) {
    if (r != 3 && r != 12 && r != 21 && r != 26 && r != 27 && r != 50 && r != 52 && r != 55 && r != 56 && r != 59) {
      expected.push_back(static_cast<float>(r));
    }
  }
  EXPECT_EQ(sampled, expected);
}

TEST_F(ClusteringStepsTest, ReclassifySetsOutliersAsideFromTheSecondPass) {
  // Pass 0 assigns all seven (threshold infinite): {0, 0, 1} and {10, 10, 11, 40}; mean squared
  // distance 902 / 7, times 3 = 386.6. Pass 1: 40 lies 22.25 from 17.75, squared 495.06, above
  // the threshold: an outlier, the only change. Pass 2 changes nothing.
  use_data({{0}, {0}, {1}, {10}, {10}, {11}, {40}});
  engine_->run.control.outlier_distance = 3;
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

TEST_F(ClusteringStepsTest, ReclassifyTiesGoToTheLowerClusterAndEmptyClustersToZero) {
  // 1 is 1 from cluster 2 (at 0) and from cluster 5 (at 2): it joins cluster 2. Nobody joins
  // cluster 5, whose centre becomes 0. One pass: everyone counts as changed.
  use_data({{1}, {100}, {50}, {60}});
  engine_->run.control.max_iterations = 1;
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

TEST_F(ClusteringStepsTest, EndBetweenPassesEndsTheProgramWithoutAGroupFile) {
  use_data({{0}, {0}, {1}, {10}, {10}, {11}, {40}});
  set_centres({{0}, {1}});
  keys().type_ahead('x');  // read and dropped after the first pass
  keys().type_ahead(KEY_END);
  // Started with an argument, as the driver runs the steps.
  EXPECT_EQ(ending_status([&] { leaving_engine_screen(2, [&] { return reclassify(*engine_, 0, 2).iterations; }); }), 0);
  EXPECT_FALSE(file_exists("group01"));
  EXPECT_EQ(keys().log().key_waits, 2);
  EXPECT_EQ(console_state().cells[5][5].character, ' ');  // started with an argument: cleared
}

// Every data-file failure of the starts and the reclassification, with its location code.
TEST_F(ClusteringStepsTest, DataFileScreensCarryTheirLocationCodes) {
  struct Case {
    const char* name;
    bool file;  // false: no data file at all
    std::function<void(EngineState&)> step;
    std::string rows;  // rows 12 and 14 from column 10
  };
  const Case cases[] = {
      {"distance start, no file", false, [](EngineState& e) { start_distance_based(e.run, e.settings, e.tables, 3); },
       "NO CLUSDAT FILE IS AVAILABLE.|Press any key to continue.    6"},
      {"distance start, short file", true, [](EngineState& e) { start_distance_based(e.run, e.settings, e.tables, 3); },
       "THERE IS AN ERROR READING THE CLUSDAT FILE.|Press any key to continue.    7"},
      {"sample, no file", false, [](EngineState& e) { draw_sample(e.run, e.tables); },
       "NO CLUSDAT FILE IS AVAILABLE.|Press any key to continue.    11"},
      {"a priori, no file", false, [](EngineState& e) { start_a_priori(e.run, e.tables, 2); },
       "NO CLUSDAT FILE IS AVAILABLE.|Press any key to continue.    13"},
      {"a priori, short file", true, [](EngineState& e) { start_a_priori(e.run, e.tables, 2); },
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
    engine_->run.control.variables = 1;
    engine_->run.control.min_clusters = 2;
    engine_->run.control.max_clusters = 2;
    engine_->run.respondents_present = 5;  // the file changed since the run checks
    keys().press(' ');
    EXPECT_EQ(ending_status([&] { c.step(*engine_); }), 1) << c.name;
    EXPECT_EQ(trimmed_row(last_wait(), 12, 10) + "|" + trimmed_row(last_wait(), 14, 10), c.rows) << c.name;
  }
}

TEST_F(ClusteringStepsTest, APrioriStartAveragesTheGroupsOfItsColumn) {
  // Runs of 2 to 4 clusters: each respondent has its number and three group numbers.
  use_data({{1, 10}, {3, 30}, {5, 50}, {7, 70}});
  engine_->run.control.min_clusters = 2;
  engine_->run.control.max_clusters = 4;
  write_text("clusinit.01", "101 1 1 1\r\n102 2 0 2\r\n103 1 2 3\n104 2 3 4\n105 garbage after N is never read");
  engine_->tables.centres[5][0] = 99;  // all ten rows start at zero
  start_a_priori(engine_->run, engine_->tables, 3);
  EXPECT_EQ(centre(0), (std::vector<float>{1, 10}));  // 102 is left out (group 0)
  EXPECT_EQ(centre(1), (std::vector<float>{5, 50}));
  EXPECT_EQ(centre(2), (std::vector<float>{7, 70}));
  EXPECT_EQ(engine_->tables.centres[5][0], 0.0f);
  start_a_priori(engine_->run, engine_->tables, 2);
  EXPECT_EQ(centre(0), (std::vector<float>{3, 30}));
  EXPECT_EQ(centre(1), (std::vector<float>{5, 50}));
  // A number written with many leading zeros is still one number.
  write_text("clusinit.01", "101 1 1 1\n102 " + std::string(45, '0') + "2 0 2\n103 1 2 3\n104 2 3 4\n");
  start_a_priori(engine_->run, engine_->tables, 2);
  EXPECT_EQ(centre(0), (std::vector<float>{3, 30}));
  EXPECT_EQ(centre(1), (std::vector<float>{5, 50}));
}

TEST_F(ClusteringStepsTest, APrioriScreensInTheirOrder) {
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
  engine_->run.control.min_clusters = 2;
  engine_->run.control.max_clusters = 3;
  for (const Case& c : cases) {
    std::remove("clusinit.01");
    if (c.clusinit) write_text("clusinit.01", c.clusinit);
    if (!*c.message) {
      start_a_priori(engine_->run, engine_->tables, c.k);
      continue;
    }
    keys().press(' ');
    EXPECT_EQ(ending_status([&] { start_a_priori(engine_->run, engine_->tables, c.k); }), 1) << c.name;
    EXPECT_EQ(trimmed_row(last_wait(), 12, 10), c.message) << c.name;
    EXPECT_EQ(trimmed_row(last_wait(), 14, 10), "Press any key to continue.") << c.name;
    EXPECT_EQ(last_wait().cells[10][4].attribute, 0x4F) << c.name;
  }
}

}  // namespace
}  // namespace korvan
