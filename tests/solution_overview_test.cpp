// Which number of clusters: the overview of a run's solutions from its record, as a table, a
// chart, CSV, the printer file and the screen, each agreeing with the record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <fstream>
#include <limits>
#include <numeric>
#include <sstream>

#include "analysis/solution_overview_screen.h"
#include "results/run_validation.h"
#include "output/text_format.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

// Opens the file in binary mode and copies it whole through rdbuf into one string, so the parser
// sees the bytes as stored, line ends included; "%02d" turns run 1 into solutions.01.json.
RunRecord fixture_record(int run) {
  std::ifstream in(string_printf("%s/engine_batch/expected/solutions.%02d.json", KORVAN_FIXTURES, run), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return parse_run_record(text.str());
}

// Three solutions of 200 respondents, minimum size 20: k = 3's smallest (15) is under the
// minimum, k = 4's (9, 4.5 %) under both.
RunRecord three_solutions() {
  // Starts from run 1's record so each section keeps the fixture's other fields, such as its
  // replications and chosen replication; only the figures the overview reads are overwritten.
  RunRecord record = fixture_record(1);
  record.respondents = 200;
  record.run.min_cluster_size = 20;
  // Copied before the clear, because the clear removes the element; each new solution is built
  // from this copy.
  const SectionFigures model = record.sections[0];
  record.sections.clear();
  // Each list sums to 198, so every solution has 200 - 198 = 2 outliers, the value in every row of
  // the expected table.
  const std::vector<std::vector<int>> sizes = {{120, 78}, {100, 83, 15}, {90, 80, 19, 9}};
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    SectionFigures section = model;
    section.clusters = static_cast<int>(s) + 2;
    section.sizes = sizes[s];
    section.outliers = 200 - static_cast<int>(std::accumulate(sizes[s].begin(), sizes[s].end(), 0));
    // From k = 2 to 4, reproducibility falls 90, 80, 70 and agreement 85.5, 75.5, 65.5, while
    // overall F rises 100, 101, 102 and variance explained 40, 52.5, 65.
    section.reproducibility = 90.0 - 10.0 * static_cast<double>(s);
    section.mean_agreement = 85.5 - 10.0 * static_cast<double>(s);
    section.overall_f = 100.0 + static_cast<double>(s);
    section.variance_explained = 40.0 + 12.5 * static_cast<double>(s);
    // chosen is 1-based, hence the - 1; the kept replication's within SS (1000, 800, 600) is what
    // the CSV's within_ss column shows.
    section.replications[static_cast<std::size_t>(section.chosen - 1)].within_ss = 1000.0 - 200.0 * static_cast<double>(s);
    record.sections.push_back(section);
  }
  return record;
}

TEST(SolutionOverview, TableChartAndCsvOfThreeSolutions) {
  const SolutionOverview overview = solution_overview(three_solutions());
  ASSERT_EQ(overview.rows.size(), 3u);
  EXPECT_FALSE(overview.rows[0].marked);
  EXPECT_TRUE(overview.rows[1].marked);   // 15 < 20
  EXPECT_TRUE(overview.rows[2].marked);   // 9 < 20 and 4.5 % < 5 %
  EXPECT_EQ(overview.rows[2].smallest_percent, 4.5);
  const std::vector<std::string> expected_table = {
      "  k Reproducibility Agreement Overall F Explained Smallest       % Outliers",
      "  2           90.00     85.50    100.00     40.00       78   39.00        2",
      "  3*          80.00     75.50    101.00     52.50       15    7.50        2",
      "  4*          70.00     65.50    102.00     65.00        9    4.50        2",
      "* smallest cluster under the minimum size (20) or under 5% of the respondents.",
  };
  EXPECT_EQ(overview_table_lines(overview), expected_table);
  const std::vector<std::string> chart = overview_chart_lines(overview);
  // A header line and one line per solution.
  ASSERT_EQ(chart.size(), 4u);
  // 90 % of 25 cells is 22.5, drawn as 23; 40 % is 10.
  EXPECT_EQ(chart[1], "  2   " + std::string(23, '#') + ".." + "   90.00  " + std::string(10, '=') +
                          std::string(15, '.') + "   40.00");
  // Every CSV line ends in CR LF and marked is 0 or 1; the seven columns after within_ss stay
  // empty because no validity record was given.
  EXPECT_EQ(overview_csv(overview),
            "clusters,reproducibility,mean_agreement,overall_f,variance_explained,smallest_cluster,smallest_percent,"
            "outliers,marked,within_ss,calinski_harabasz,silhouette,gap,gap_se,stability,best_replication,"
            "best_variance_explained\r\n"
            "2,90.00,85.50,100.00,40.00,78,39.00,2,0,1000.00,,,,,,,\r\n"
            "3,80.00,75.50,101.00,52.50,15,7.50,2,1,800.00,,,,,,,\r\n"
            "4,70.00,65.50,102.00,65.00,9,4.50,2,1,600.00,,,,,,,\r\n");
}

// An infinite overall F prints "inf" in its column, an undefined one "-" (an empty cell in the CSV).
TEST(SolutionOverview, InfiniteAndUndefinedOverallF) {
  RunRecord record = three_solutions();
  // Indexes 1 and 2 are k = 3 and k = 4, both marked, so their rows keep the star.
  record.sections[1].overall_f = std::numeric_limits<double>::infinity();
  record.sections[2].overall_f = std::nan("");
  const SolutionOverview overview = solution_overview(record);
  const std::vector<std::string> table = overview_table_lines(overview);
  EXPECT_EQ(table[2], "  3*          80.00     75.50       inf     52.50       15    7.50        2");
  EXPECT_EQ(table[3], "  4*          70.00     65.50         -     65.00        9    4.50        2");
  const std::string csv = overview_csv(overview);
  // The CSV is searched rather than compared whole, since only the overall F cell changes.
  EXPECT_NE(csv.find("3,80.00,75.50,inf,52.50,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("4,70.00,65.50,,65.00,"), std::string::npos) << csv;
}

// The engine fixture: one replication (run 2) has no agreement to show.
TEST(SolutionOverview, FixtureRunsAgreeWithTheirRecords) {
  for (const int run : {1, 2}) {
    const RunRecord record = fixture_record(run);
    const SolutionOverview overview = solution_overview(record);
    const std::vector<std::string> table = overview_table_lines(overview);
    std::istringstream csv(overview_csv(overview));
    std::string line;
    // The first CSV line is the header; later lines are read in step with the sections, so CSV
    // line s and table row s + 1 both belong to section s.
    std::getline(csv, line);
    for (std::size_t s = 0; s < record.sections.size(); ++s) {
      const SectionFigures& section = record.sections[s];
      std::getline(csv, line);
      const std::string reproducibility =
          section.reproducibility ? string_printf("%.2f", *section.reproducibility) : std::string();
      // Searching for a comma from just after the first one finds the end of the reproducibility
      // cell, so the prefix is k and reproducibility, e.g. "2,90.00".
      EXPECT_EQ(line.substr(0, line.find(',', line.find(',') + 1)),
                string_printf("%d,%s", section.clusters, reproducibility.c_str()));
      // The table prints overall F and variance explained nine wide with two decimals, one space
      // apart, so the formatted pair must occur inside the row.
      EXPECT_NE(table[s + 1].find(string_printf("%9.2f %9.2f", section.overall_f, section.variance_explained)),
                std::string::npos)
          << table[s + 1];
      if (!section.reproducibility) {
        // Columns 4 to 18 are the 15-wide Reproducibility column, and a missing value shows there
        // as a right-aligned dash.
        EXPECT_EQ(table[s + 1].substr(4, 15), std::string(14, ' ') + "-");
      }
    }
  }
}

// The validity figures of the three solutions: the gap statistic favours 3, the silhouette 3,
// Calinski-Harabasz 4 and stability 2; reproducibility favours 2.
ValidityRecord three_validities() {
  ValidityRecord validity;
  validity.run_number = 1;
  validity.respondents = 200;
  // Each entry's fourth field is the gap and its fifth the standard error, shown as "Gap +- SE"; k
  // = 1 has a gap but no solution, so its other evidence columns show "-".
  validity.gap = {{1, 9.0, 9.5, 0.5, 0.01}, {2, 8.0, 9.0, 1.0, 0.01}, {3, 7.0, 8.5, 1.5, 0.01}, {4, 6.9, 8.3, 1.4, 0.01}};
  // The gap's favoured k is set here, not derived, and the evidence table marks k = 3's SE with
  // '+'.
  validity.gap_k = 3;
  // The highest values are 400 at k = 4, 0.45 at k = 3 and 0.98 at k = 2, which is where the
  // evidence table puts its '+' marks.
  const double calinski_harabasz[] = {300.0, 350.0, 400.0};
  const double silhouettes[] = {0.35, 0.45, 0.4};
  const double stabilities[] = {0.98, 0.9, 0.7};
  for (int s = 0; s < 3; ++s) {
    ValiditySolutionFigures solution;
    solution.clusters = s + 2;
    // 1000, 800 and 600 equal the kept replications' within SS in three_solutions; the reading
    // test changes one to 85, and the record then counts as being from an earlier batch.
    solution.within_ss = 1000.0 - 200.0 * s;
    solution.calinski_harabasz = calinski_harabasz[s];
    solution.silhouette = silhouettes[s];
    solution.stability = stabilities[s];
    validity.solutions.push_back(solution);
  }
  return validity;
}

TEST(SolutionOverview, EvidenceTableNotesAndReading) {
  RunRecord record = three_solutions();
  // k = 4 kept replication 3 (57.23 %) where replication 1 explains 69.66 %.
  record.sections[2].replications[0].variance_explained = 69.66;
  // Index 2 is replication 3; the note prints both shares to one decimal, 69.66 as 69.7 and 57.23
  // as 57.2.
  record.sections[2].replications[2].variance_explained = 57.23;
  record.sections[2].best_replication = 1;
  record.sections[2].best_variance_explained = 69.66;
  // k = 3's best beats the kept one by 2 points only: no note.
  record.sections[1].replications[2].variance_explained = 50.0;
  record.sections[1].best_replication = 2;
  record.sections[1].best_variance_explained = 52.0;
  const SolutionOverview overview = solution_overview(record, three_validities());
  const std::vector<std::string> lines = overview_evidence_lines(overview);
  // The nine lines are the header, k = 1 to 4, a line left unchecked, the reproducibility line, k
  // = 4's note and the reading.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "  k    Within SS Calinski-Harabasz Silhouette        Gap +-     SE  Stability");
  // Each column's favoured value carries a '+'; k = 1 has only the gap.
  EXPECT_EQ(lines[1], "  1            -                 -           -    0.5000 +- 0.0100          -");
  EXPECT_EQ(lines[2], "  2      1000.00            300.00      0.350     1.0000 +- 0.0100      0.980+");
  EXPECT_EQ(lines[3], "  3       800.00            350.00      0.450+    1.5000 +- 0.0100+     0.900");
  EXPECT_EQ(lines[4], "  4       600.00            400.00+     0.400     1.4000 +- 0.0100      0.700");
  EXPECT_EQ(lines[6], "Reproducibility favours 2 (the table above).");
  EXPECT_EQ(lines[7], "k = 4: replication 1 explains 69.7 %, the kept one 57.2 %: raise the minimum cluster size or the "
                      "replications");
  EXPECT_EQ(lines[8], "The criteria disagree: the gap statistic favours 3, reproducibility 2, the silhouette 3, "
                      "Calinski-Harabasz 4, stability 2");

  // Silhouettes measured on a sample are said so.
  ValidityRecord sampled = three_validities();
  sampled.silhouette_sampled = true;
  sampled.silhouette_respondents = 5000;
  const std::vector<std::string> sampled_lines = overview_evidence_lines(solution_overview(record, sampled));
  // The sample line comes before the notes and pushes the k = 4 note and the reading down one,
  // making ten lines.
  ASSERT_EQ(sampled_lines.size(), 10u);
  EXPECT_EQ(sampled_lines[7], "Silhouettes on a sample of 5000 respondents (fixed seed), not all.");

  // Segments the subsamples do not find again are named with their mean Jaccard coefficient.
  ValidityRecord weak = three_validities();
  // Only segments with a non-empty label are named, each with its fourth field to two decimals;
  // segment 1 has no label and is left out.
  weak.solutions[2].segments = {{1, 50, 0.5, 0.9, ""}, {2, 40, 0.3, 0.7, "doubtful"}, {4, 9, 0.1, 0.25, "unstable"}};
  const std::vector<std::string> weak_lines = overview_evidence_lines(solution_overview(record, weak));
  ASSERT_EQ(weak_lines.size(), 10u);
  EXPECT_EQ(weak_lines[7], "k = 4: segment 2 doubtful (0.70), segment 4 unstable (0.25)");
}

// The reading line by its rule, case by case.
TEST(SolutionOverview, ReadingLineByItsRule) {
  // Each case changes fresh copies of the base records and says whether a validity record is
  // passed at all.
  struct Case {
    const char* what;
    std::function<void(RunRecord&, ValidityRecord&)> change;
    bool validated;
    std::string reading;
  };
  // Raises k = 3 in reproducibility (95 over 90), Calinski-Harabasz (500 over 400) and stability
  // (0.99 over 0.98); the gap and the silhouette already favour 3, so all five agree.
  const auto same_k = [](RunRecord& record, ValidityRecord& validity) {
    record.sections[1].reproducibility = 95.0;
    validity.solutions[1].calinski_harabasz = 500.0;
    validity.solutions[1].stability = 0.99;
  };
  const Case cases[] = {
      {"no validity record", [](RunRecord&, ValidityRecord&) {}, false,
       "No silhouettes, gap statistic or stability yet: clusvalid --run 1 makes them."},
      {"a validity record of an earlier batch",
       [](RunRecord&, ValidityRecord& validity) { validity.solutions[0].within_ss = 85.0; }, true,
       "validity.01.json is of an earlier batch of the run: clusvalid --run 1 makes it anew."},
      {"gap 1, silhouettes low",
       [](RunRecord&, ValidityRecord& validity) {
         // With gap_k 1 the reading becomes "No clear segments"; the silhouette clause is added
         // only when every silhouette is under 0.25, as with 0.2 here, so the next case, whose
         // silhouettes run from 0.35 to 0.45, drops it.
         validity.gap_k = 1;
         for (auto& solution : validity.solutions) solution.silhouette = 0.2;
       },
       true, "No clear segments: the gap statistic favours 1 and the silhouette stays under 0.25"},
      {"gap 1, one silhouette at 0.25", [](RunRecord&, ValidityRecord& validity) { validity.gap_k = 1; }, true,
       "No clear segments: the gap statistic favours 1"},
      {"all agree", same_k, true, "The criteria agree on 3 segments"},
      {"disagree", [](RunRecord&, ValidityRecord&) {}, true,
       "The criteria disagree: the gap statistic favours 3, reproducibility 2, the silhouette 3, Calinski-Harabasz 4, "
       "stability 2"},
  };
  for (const Case& c : cases) {
    // The records are rebuilt for every case, so one case's change cannot leak into the next.
    RunRecord record = three_solutions();
    ValidityRecord validity = three_validities();
    c.change(record, validity);
    const SolutionOverview overview =
        solution_overview(record, c.validated ? std::optional<ValidityRecord>(validity) : std::nullopt);
    EXPECT_EQ(overview_reading(overview), c.reading) << c.what;
  }
}

// Strategy 1: the replications are copies; reproducibility is "-" and favours nothing.
TEST(SolutionOverview, CopiesShowNoReproducibility) {
  RunRecord record = three_solutions();
  // With copies set on every section, the table shows "-", the CSV an empty cell, and favoured
  // holds no reproducibility choice.
  for (SectionFigures& section : record.sections) section.copies = true;
  const SolutionOverview overview = solution_overview(record);
  EXPECT_EQ(overview_table_lines(overview)[1].substr(4, 15), std::string(14, ' ') + "-");
  EXPECT_FALSE(overview.favoured.reproducibility.has_value());
  // The pattern spans the end of the header and the start of the k = 2 row, whose reproducibility
  // cell is empty.
  EXPECT_NE(overview_csv(overview).find("\r\n2,,85.50,"), std::string::npos);
}

// Uses ConsoleTest's keys() to queue presses and to log the screen at each key wait.
class SolutionOverviewScreen : public ConsoleTest {};

// With the validity record: the note and the reading below the table, wrapped to the screen, and
// the evidence table on the next page.
TEST_F(SolutionOverviewScreen, NoteReadingAndEvidencePage) {
  RunRecord record = three_solutions();
  record.sections[2].replications[0].variance_explained = 69.66;
  record.sections[2].replications[2].variance_explained = 57.23;
  record.sections[2].best_replication = 1;
  record.sections[2].best_variance_explained = 69.66;
  // The k = 4 setup is the same as in the evidence test, so the note text is the same.
  const SolutionOverview overview = solution_overview(record, three_validities());
  // Keys are queued before show_overview: PgDn turns to the evidence page and 'x' leaves, so one
  // screen is logged at each of the two waits.
  keys().press(KEY_PGDN);
  keys().press('x');
  show_overview(overview, [] {});
  const auto& screens = keys().log().screens_at_key_waits;
  ASSERT_EQ(screens.size(), 2u);
  // Long lines break at a space and continue indented four spaces, so the note fills rows 8 and 9
  // and the reading rows 10 and 11.
  EXPECT_EQ(trimmed_row(screens[0], 8), "k = 4: replication 1 explains 69.7 %, the kept one 57.2 %: raise the minimum");
  EXPECT_EQ(trimmed_row(screens[0], 9), "    cluster size or the replications");
  EXPECT_EQ(trimmed_row(screens[0], 10), "The criteria disagree: the gap statistic favours 3, reproducibility 2, the");
  EXPECT_EQ(trimmed_row(screens[0], 11), "    silhouette 3, Calinski-Harabasz 4, stability 2");
  const std::vector<std::string> evidence = overview_evidence_lines(overview);
  EXPECT_EQ(trimmed_row(screens[1], 2), evidence[0]);
  EXPECT_EQ(trimmed_row(screens[1], 5), evidence[3]);
}

TEST_F(SolutionOverviewScreen, ScreenAndPrinterFileShowTheTableAndTheChart) {
  TempFolder folder;
  const SolutionOverview overview = solution_overview(three_solutions());
  keys().press('x');
  show_overview(overview, [] {});
  const ScreenState& screen = keys().log().screens_at_key_waits.back();
  EXPECT_EQ(trimmed_row(screen, 0), "Which number of clusters: run 1, Fixture run one: outliers, three replications");
  const std::vector<std::string> table = overview_table_lines(overview);
  // Table lines start on row 2; with five table lines, the reading sits on row 8 after one blank
  // row, and the chart starts on row 14.
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(trimmed_row(screen, 2 + static_cast<int>(i)), table[i]);
  const std::vector<std::string> chart = overview_chart_lines(overview);
  for (std::size_t i = 0; i < chart.size(); ++i) EXPECT_EQ(trimmed_row(screen, 14 + static_cast<int>(i)), chart[i]);
  EXPECT_EQ(trimmed_row(screen, 24), "    PgDn the evidence, V validate with clusvalid, F1 help, other keys return.");
  // Without a validity record the reading says how to make one, below the table.
  EXPECT_EQ(trimmed_row(screen, 2 + static_cast<int>(table.size()) + 1),
            "No silhouettes, gap statistic or stability yet: clusvalid --run 1 makes them.");

  // A title of the longest length goes whole on the row below.
  SolutionOverview titled = overview;
  titled.title = "Segments of the demo survey, 2 to 6 clusters, five replicates";
  // With the title cut to 60 characters, the heading breaks after "run 1," and row 1 holds the
  // title indented two spaces.
  titled.title.resize(60);
  keys().press('x');
  show_overview(titled, [] {});
  const ScreenState& long_title = keys().log().screens_at_key_waits.back();
  EXPECT_EQ(trimmed_row(long_title, 0), "Which number of clusters: run 1,");
  EXPECT_EQ(trimmed_row(long_title, 1), "  " + titled.title);

  // Appends to the printer file whichk.01, where every table and chart line must appear ending in
  // CR LF.
  append_overview(overview, 0);
  const std::string report = read_file("whichk.01");
  for (const std::string& line : table) EXPECT_NE(report.find(line + "\r\n"), std::string::npos) << line;
  for (const std::string& line : chart) EXPECT_NE(report.find(line + "\r\n"), std::string::npos) << line;
}

// clusvalid from the which-k screen: V validates the run of the fixture batch (its record,
// respondent file and data file) with a progress bar and shows the evidence; a watch that
// cancels at once writes nothing.
TEST_F(SolutionOverviewScreen, VValidatesTheRunAndCancelWritesNothing) {
  TempFolder folder;
  const std::string fixtures = std::string(KORVAN_FIXTURES) + "/engine_batch/";
  // Copies the fixture batch's inputs, its expected respondent file and its solutions record,
  // everything run 1's validation reads.
  for (const char* name : {"control.00", "clusdat.01", "labels.01"}) write_text(name, read_file(fixtures + name));
  for (const char* name : {"respid.01", "solutions.01.json"}) write_text(name, read_file(fixtures + "expected/" + name));

  // The progress callback returns false at its first call, which cancels: no record comes back and
  // validity.01.json is not created.
  EXPECT_FALSE(validate_run(1, {}, [](const ValidityProgress&) { return false; }).has_value());
  EXPECT_FALSE(file_exists("validity.01.json"));

  // No validity file exists yet, so validity_record_if_any gives none and the overview starts out
  // not validated.
  const SolutionOverview overview = solution_overview(read_run_record(1), validity_record_if_any(1));
  EXPECT_FALSE(overview.validated);
  keys().press('V');
  keys().press('x');
  show_overview(overview, [] {});
  ASSERT_TRUE(file_exists("validity.01.json"));
  const ValidityRecord written = *read_validity_record(1);
  // The fixture run has two solutions, so the written record has two.
  EXPECT_EQ(written.solutions.size(), 2u);
  const ScreenState& after = keys().log().screens_at_key_waits.back();
  // After V, the last screen is the evidence page, and its header on row 2 matches the one built
  // from the written record.
  EXPECT_EQ(trimmed_row(after, 2), overview_evidence_lines(solution_overview(read_run_record(1), written))[0]);
}

}  // namespace
}  // namespace korvan
