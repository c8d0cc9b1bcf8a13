// The run record solutions.NN.json: its text round-trips through the reader, damaged records are
// refused with a reason, and the fixture batch's record holds the figures its reports print.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fstream>
#include <regex>
#include <sstream>

#include "output/text_format.h"
#include "formats/run_record.h"

namespace korvan {
namespace {

// Reads an expected file of the engine batch whole, in binary, so that the bytes compare as
// written, line endings included.
std::string fixture_text(const std::string& name) {
  std::ifstream in(std::string(KORVAN_FIXTURES) + "/engine_batch/expected/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Run 3 of 600 respondents, 580 of them in the record. Both solutions add up: 375 + 200 + 5
// outliers, and 300 + 200 + 75 + 5. The damaged cases break that with a single figure.
RunRecord small_record() {
  RunRecord record;
  record.run.title = "Shoppers \"north\"";
  record.run.run_number = 3;
  record.run.respondents = 600;
  record.run.variables = 2;
  record.run.min_clusters = 2;
  record.run.max_clusters = 3;
  record.run.replications = 2;
  record.run.start_strategy = 4;
  record.run.max_iterations = 20;
  record.run.lines_per_page = 60;
  record.run.color = 31;
  record.header.standardized = 1;
  record.respondents = 580;
  record.labels = {"Price", "Brand"};
  SectionFigures two;
  two.clusters = 2;
  // Two replications, each agreeing 80.67 with the other; the diagonal stays empty because a
  // replication is not compared with itself.
  two.replications = {{1, 3, 200, 80.67}, {2, 4, 190, 80.67}};
  two.agreement = {{std::nullopt, 80.67}, {80.67, std::nullopt}};
  two.chosen = 1;
  two.reproducibility = 80.67;
  two.mean_agreement = 80.67;
  two.outliers = 5;
  two.sizes = {375, 200};
  // A row of means per cluster with one value per variable; the three-cluster copy adds a third
  // row.
  two.means = {{1.25, -0.5}, {-2.34, 0.94}};
  two.grand_means = {0.0, 0.01};
  two.f_ratios = {412.5, 3.07};
  two.overall_f = 120.25;
  two.variance_explained = 41.8;
  SectionFigures three = two;
  three.clusters = 3;
  three.sizes = {300, 200, 75};
  three.means.push_back({0.5, 0.5});
  // The rows add up to the two-cluster solution: 5 in the first, 300 + 75 = 375 in the second, 200
  // in the third. So the cluster of 75 splits off from the cluster of 375.
  three.previous_table = {{5, 0, 0, 0}, {0, 300, 0, 75}, {0, 0, 200, 0}};
  // Version 3: centres whose digits must read back to the very 32-bit values.
  three.centres = {{0.1f, -1.0f / 3.0f}, {1e-38f, 3.4e38f}, {0.0f, -0.0f}};
  // 2/3 has no short decimal form, so the threshold's round trip is checked by exact comparison.
  three.outlier_threshold = 2.0 / 3.0;
  // The evidence beside the agreement, in the second solution only.
  three.replications[0].within_ss = 812.5;
  three.replications[0].variance_explained = 57.2;
  three.replications[1].within_ss = 611.25;
  three.replications[1].variance_explained = 69.66;
  three.best_replication = 2;
  three.best_within_ss = 611.25;
  three.best_variance_explained = 69.66;
  three.ari_best_chosen = 0.4125;
  // Symmetric with an empty diagonal; its one value off the diagonal is the same 0.4125 as between
  // best and chosen.
  three.adjusted_rand = {{std::nullopt, 0.4125}, {0.4125, std::nullopt}};
  three.copies = true;
  record.sections = {two, three};
  return record;
}

// The same record with no centres or thresholds, which matches the text of version 2 once the
// empty keys are cut.
RunRecord small_record_without_centres() {
  RunRecord record = small_record();
  for (SectionFigures& section : record.sections) {
    section.centres.clear();
    section.outlier_threshold.reset();
  }
  return record;
}

TEST(RunRecord, TextRoundTripsThroughTheReader) {
  const RunRecord record = small_record();
  const std::string text = run_record_text(record);
  const RunRecord read = parse_run_record(text);
  // Writing what was read must give the same text, so every field the writer emits is also read.
  EXPECT_EQ(run_record_text(read), text);
  EXPECT_EQ(read.run.title, "Shoppers \"north\"");
  EXPECT_EQ(read.sections[1].previous_table[1][3], 75);
  // An empty diagonal cell reads back absent, not as 0.
  EXPECT_FALSE(read.sections[0].agreement[1][1].has_value());
  EXPECT_NE(text.find("\"reproducibility\": 80.67"), std::string::npos);
  EXPECT_EQ(read.sections[1].replications[1].within_ss, 611.25);
  EXPECT_EQ(read.sections[1].best_replication, 2);
  EXPECT_EQ(read.sections[1].adjusted_rand[1][0], 0.4125);
  EXPECT_TRUE(read.sections[1].copies);
  // The first section never had evidence, so it reads back with no best replication and copies
  // false.
  EXPECT_FALSE(read.sections[0].best_replication.has_value());
  EXPECT_FALSE(read.sections[0].copies);

  // One replication: no comparison, so no agreement figures.
  RunRecord single = record;
  // With one replication there is nothing to compare: an empty 1-by-1 agreement table and no
  // reproducibility or mean agreement. A section with evidence keeps replication 1 as the best,
  // with an index of 1.0 against itself.
  for (SectionFigures& section : single.sections) {
    section.replications = {{5, 2, 75, std::nullopt}};
    section.agreement = {{std::nullopt}};
    section.reproducibility.reset();
    section.mean_agreement.reset();
    if (section.best_replication) {
      section.best_replication = 1;
      section.adjusted_rand = {{std::nullopt}};
      section.ari_best_chosen = 1.0;
    }
  }
  EXPECT_EQ(run_record_text(parse_run_record(run_record_text(single))), run_record_text(single));

  // An infinite F ratio is "inf", an undefined one null; both read back as they were.
  RunRecord extreme = record;
  // JSON has no infinity or NaN, so the writer uses the string "inf" and null; the expected text
  // pins down that layout, indentation included.
  extreme.sections[0].f_ratios = {std::numeric_limits<double>::infinity(), std::nan("")};
  extreme.sections[0].overall_f = std::numeric_limits<double>::infinity();
  extreme.sections[1].overall_f = std::nan("");
  const std::string extreme_text = run_record_text(extreme);
  EXPECT_NE(extreme_text.find("\"inf\",\n    null\n   ],\n   \"overall_f\": \"inf\""), std::string::npos) << extreme_text;
  const RunRecord extreme_read = parse_run_record(extreme_text);
  EXPECT_TRUE(std::isinf(extreme_read.sections[0].f_ratios[0]));
  EXPECT_TRUE(std::isnan(extreme_read.sections[0].f_ratios[1]));
  EXPECT_TRUE(std::isnan(extreme_read.sections[1].overall_f));
  EXPECT_EQ(run_record_text(extreme_read), extreme_text);

  // The centres are the same floats, bit for bit.
  EXPECT_EQ(read.sections[1].centres, record.sections[1].centres);
  // A negative zero compares equal to 0, so its sign is checked on its own.
  EXPECT_TRUE(std::signbit(read.sections[1].centres[2][1]));
  EXPECT_EQ(read.sections[1].outlier_threshold, 2.0 / 3.0);
  // A section without centres reads back with none and with no threshold.
  EXPECT_TRUE(read.sections[0].centres.empty());
  EXPECT_FALSE(read.sections[0].outlier_threshold.has_value());

  // Records of version 1 (before infinite and undefined F ratios) and 2 (before the centres and
  // thresholds) are read.
  std::string older = run_record_text(small_record_without_centres());
  for (const char* field : {",\n   \"centres\": []", ",\n   \"outlier_threshold\": null"}) {
    for (std::size_t at; (at = older.find(field)) != std::string::npos;) older.erase(at, std::string(field).size());
  }
  ASSERT_EQ(older.find("centres"), std::string::npos) << older;
  for (const char* version : {"\"version\": 1", "\"version\": 2"}) {
    std::string text_of_version = older;
    // 12 characters is exactly "\"version\": 3", so only the number changes.
    text_of_version.replace(text_of_version.find("\"version\": 3"), 12, version);
    const RunRecord old = parse_run_record(text_of_version);
    EXPECT_EQ(old.sections[0].overall_f, 120.25);
    EXPECT_TRUE(old.sections[1].centres.empty());
  }

  // Records of versions 1 (before infinite and undefined F ratios) and 2 (before the
  // replications' objectives) are read; the evidence is then absent.
  RunRecord older_record = record;
  // The second section is rebuilt from the first, so it has no objectives, best replication,
  // adjusted Rand table or centres.
  older_record.sections[1] = older_record.sections[0];
  older_record.sections[1].clusters = 3;
  older_record.sections[1].sizes = {300, 200, 75};
  older_record.sections[1].means.push_back({0.5, 0.5});
  older_record.sections[1].previous_table = record.sections[1].previous_table;
  for (const char* version : {"\"version\": 1", "\"version\": 2"}) {
    std::string older_text = run_record_text(older_record);
    older_text.replace(older_text.find("\"version\": 3"), 12, version);
    const RunRecord older_read = parse_run_record(older_text);
    EXPECT_EQ(older_read.sections[0].overall_f, 120.25);
    // Read as version 1 or 2, within_ss stays unset and the adjusted Rand table stays empty.
    EXPECT_FALSE(older_read.sections[1].replications[0].within_ss.has_value());
    EXPECT_TRUE(older_read.sections[1].adjusted_rand.empty());
  }
}

// The engine's own deviations go with the record, so that a chart shows what the main report
// prints: 2.34 - 1.2499 rounds to 1.09, where the rounded means 2.34 - 1.25 give 1.09 too, but
// 1.2549 - 0.005 gives 1.25 against 1.25 - 0.01 = 1.24. Version 2 records have none.
TEST(RunRecord, KeepsTheDeviationsAsTheReportPrintsThem) {
  RunRecord record = small_record();
  // Deviations for the first section only; here each is the mean less its grand mean, as in 0.94 -
  // 0.01 = 0.93.
  record.sections[0].deviations = {{1.25, -0.51}, {-2.34, 0.93}};
  const std::string text = run_record_text(record);
  EXPECT_NE(text.find("\"deviations\": [\n    [\n     1.25,\n     -0.51\n    ],"), std::string::npos) << text;
  const RunRecord read = parse_run_record(text);
  EXPECT_EQ(read.sections[0].deviations, record.sections[0].deviations);
  // A section with no deviations reads back with an empty table; it is not refused.
  EXPECT_TRUE(read.sections[1].deviations.empty());
  EXPECT_EQ(run_record_text(read), text);

  std::string version_two = run_record_text(small_record());
  version_two.replace(version_two.find("\"version\": 3"), 12, "\"version\": 2");
  EXPECT_TRUE(parse_run_record(version_two).sections[0].deviations.empty());
  // Dropping -0.51 leaves the first cluster's row one value short of the two variables.
  std::string short_row = text;
  const std::string full_row = "[\n     1.25,\n     -0.51\n    ]";
  short_row.replace(short_row.find(full_row), full_row.size(), "[\n     1.25\n    ]");
  try {
    parse_run_record(short_row);
    ADD_FAILURE() << "a row of deviations short of a variable was read";
  } catch (const RunRecordError& error) {
    EXPECT_NE(std::string(error.what()).find("\"deviations\" is not a row of every variable per cluster"), std::string::npos)
        << error.what();
  }
}

TEST(RunRecord, DamagedRecordsAreRefusedWithAReason) {
  const std::string good = run_record_text(small_record());
  // Changes only the first occurrence, which lands in the first section unless the text appears
  // only in the second, as the centres, threshold and evidence fields do.
  const auto changed = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    std::string text;
    std::string reason;
  };
  // Some reasons turn on near values. Version 4 is a whole number that is not supported, while 0
  // falls outside the accepted range itself. -0.3333333333333333 is refused because -1/3 as a
  // float is written -0.3333333432674408. Changing clusters from 3 to 2 leaves three sizes for two
  // clusters.
  const Case cases[] = {
      {"", "it is not JSON"},
      {good.substr(0, good.size() / 2), "it is not JSON"},
      {"[1, 2]", "\"format\" is missing"},
      {changed("korvan run record", "something else"), "it is not a run record"},
      {changed("\"version\": 3", "\"version\": 4"), "it is not of version 1 to 3"},
      {changed("-0.3333333432674408", "-0.3333333333333333"), "\"centres\" holds something other than a 32-bit value"},
      {changed("\"outlier_threshold\": 0.6666666666666666", "\"outlier_threshold\": -1"),
       "\"outlier_threshold\" is not a squared distance"},
      {changed("\"version\": 3", "\"version\": 0"), "\"version\" is not a whole number from 1 to 1000000"},
      {changed("\"within_ss\": 812.5", "\"within_ss\": -1"), "\"within_ss\" is not a sum of squares"},
      {changed("\"best_variance_explained\": 69.66", "\"best_variance_explained\": 101"),
       "\"best_variance_explained\" is not a percentage from 0 to 100"},
      {changed("\"best_replication\": 2", "\"best_replication\": 3"), "\"best_replication\" is not a whole number from 1 to 2"},
      {changed("\"ari_best_chosen\": 0.4125", "\"ari_best_chosen\": 1.5"),
       "\"ari_best_chosen\" is not an adjusted Rand index from -1 to 1"},
      {changed("\"adjusted_rand\": [\n    [\n     null,\n     0.4125\n    ],", "\"adjusted_rand\": [\n    [\n     null\n    ],"),
       "\"adjusted_rand\" is not a square table"},
      {changed("\"copies\": true", "\"copies\": 1"), "\"copies\" is not true or false"},
      {changed("\"overall_f\": ", "\"overall_f\": -"), "\"overall_f\" holds a negative F ratio"},
      {changed("\"run_number\": 3", "\"run_number\": 21"), "\"run_number\" is not a whole number from 1 to 20"},
      {changed("\"variables\": 2", "\"variables\": 2.5"), "\"variables\" is not a whole number from 1 to 300"},
      {changed("\"clusters\": 3", "\"clusters\": 2"), "\"sizes\" is not a list of 2"},
      {changed("\"chosen\": 1", "\"chosen\": 3"), "\"chosen\" is not a whole number from 1 to 2"},
      {changed("\"overall_f\": 120.25", "\"overall_f\": \"120.25\""), "\"overall_f\" holds something other than a number"},
      {changed("\"Brand\"", "7"), "\"labels\" holds something other than text"},
      {changed("\"previous_table\": []", "\"previous_table\": [[1]]"),
       "\"previous_table\" is not a row per cluster of the previous solution"},
      // Figures out of their range, and counts that do not add up to the run's respondents.
      {changed("\"reproducibility\": 80.67", "\"reproducibility\": 1e300"),
       "\"reproducibility\" is not a percentage from -100 to 100"},
      {changed("\"average_agreement\": 80.67", "\"average_agreement\": -100.5"),
       "\"average_agreement\" is not a percentage from -100 to 100"},
      {changed("null,\n     80.67", "null,\n     100.01"), "\"agreement\" is not a percentage from -100 to 100"},
      {changed("\"variance_explained\": 41.8", "\"variance_explained\": -0.5"),
       "\"variance_explained\" is not a percentage from 0 to 100"},
      {changed("\"outliers\": 5", "\"outliers\": 6"),
       "\"sizes\" and \"outliers\" of the solution of 2 clusters do not add up to the 580 respondents"},
      {changed("\"respondents\": 580", "\"respondents\": 581"),
       "\"sizes\" and \"outliers\" of the solution of 2 clusters do not add up to the 581 respondents"},
      {changed("\"smallest_cluster\": 200", "\"smallest_cluster\": 600"), "\"smallest_cluster\" is larger than the run's respondents"},
  };
  // Every case must throw RunRecordError with exactly its reason; a parse that returns is a
  // failure.
  for (const Case& c : cases) {
    try {
      parse_run_record(c.text);
      ADD_FAILURE() << "accepted: " << c.reason;
    } catch (const RunRecordError& error) {
      EXPECT_EQ(std::string(error.what()), c.reason);
    }
  }
}

// The figures of clusout.01 and summary.01, which were worked out by hand, against the record.
TEST(RunRecord, FixtureRecordHoldsWhatTheReportsPrint) {
  // Runs 1 and 2 of the fixture batch, each record checked against its own clusout and summary.
  for (const int run : {1, 2}) {
    const RunRecord record = parse_run_record(fixture_text(string_printf("solutions.%02d.json", run)));
    const std::string clusout = fixture_text(string_printf("clusout.%02d", run));
    const std::string summary = fixture_text(string_printf("summary.%02d", run));
    EXPECT_EQ(record.run.run_number, run);
    // The count is searched in the report's own printed format, so a different width fails just as
    // a different number does.
    EXPECT_NE(summary.find(string_printf("Number of observations = %4d", record.respondents)), std::string::npos);
    // Each search starts where the previous section's header was found, so the sections must
    // appear in the record's order and each figure is looked for from its own section onwards.
    std::size_t summary_at = 0;
    std::size_t clusout_at = 0;
    for (const SectionFigures& section : record.sections) {
      const std::string k = string_printf("Number of clusters     = %4d", section.clusters);
      summary_at = summary.find(k, summary_at);
      clusout_at = clusout.find(k, clusout_at);
      ASSERT_NE(summary_at, std::string::npos) << run << " " << section.clusters;
      ASSERT_NE(clusout_at, std::string::npos) << run << " " << section.clusters;
      // Only a section with reproducibility, so with more than one replication, gets the chosen
      // replication's line and the row of averages; each replication's average agreement is then
      // read without a check.
      if (section.reproducibility) {
        const std::string chosen = string_printf("Replication # %d has best reproducibility = %5.2f%%", section.chosen,
                                                 *section.reproducibility);
        EXPECT_NE(summary.find(chosen, summary_at), std::string::npos) << chosen;
        std::string averages = " AVG ";
        for (const ReplicationFigures& r : section.replications) averages += string_printf("%7.2f", *r.average_agreement);
        EXPECT_NE(clusout.find(averages, clusout_at), std::string::npos) << averages;
      }
      // Label, then 20 spaces, then each size in five columns, and the overall F ratio at the end
      // of the same line.
      std::string sizes = "Cluster Size  " + std::string(20, ' ');
      for (std::size_t c = 0; c + 1 < section.sizes.size(); ++c) sizes += string_printf("%5d ", section.sizes[c]);
      sizes += string_printf("%5d %7.2f", section.sizes.back(), section.overall_f);
      EXPECT_NE(summary.find(sizes, summary_at), std::string::npos) << sizes;
      // The means table: every variable's cluster means and F ratio.
      for (std::size_t v = 0; v < record.labels.size(); ++v) {
        // Variable number in two columns, label right-aligned in 30, means to one decimal and the
        // F ratio to two.
        std::string row = string_printf("%2zu %30s", v + 1, record.labels[v].c_str());
        for (const auto& means : section.means) row += string_printf(" %5.1f", means[v]);
        row += string_printf(" %7.2f", section.f_ratios[v]);
        EXPECT_NE(clusout.find(row, clusout_at), std::string::npos) << row;
      }
      // Each cluster's screen: every variable's mean and deviation as the record keeps them.
      ASSERT_EQ(section.deviations.size(), section.means.size());
      for (std::size_t c = 0; c < section.means.size(); ++c) {
        for (std::size_t v = 0; v < record.labels.size(); ++v) {
          const std::string row = string_printf("%30s %7.2f %7.2f", record.labels[v].c_str(), section.means[c][v],
                                                section.deviations[c][v]);
          EXPECT_NE(clusout.find(row, clusout_at), std::string::npos) << row;
        }
      }
      // The outlier count is printed only when there are outliers.
      if (section.outliers > 0) {
        EXPECT_NE(clusout.find(string_printf("Number of outliers: %d", section.outliers), clusout_at), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace korvan
