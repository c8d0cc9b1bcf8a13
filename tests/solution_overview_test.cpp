// Which number of clusters: the overview of a run's solutions from its record, as a table, a
// chart, CSV, the printer file and the screen, each agreeing with the record.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <numeric>
#include <sstream>

#include "analysis/solution_overview_screen.h"
#include "output/text_format.h"
#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

RunRecord fixture_record(int run) {
  std::ifstream in(string_printf("%s/engine_batch/expected/solutions.%02d.json", KORVAN_FIXTURES, run), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return parse_run_record(text.str());
}

// Three solutions of 200 respondents, minimum size 20: k = 3's smallest (15) is under the
// minimum, k = 4's (9, 4.5 %) under both.
RunRecord three_solutions() {
  RunRecord record = fixture_record(1);
  record.respondents = 200;
  record.run.min_cluster_size = 20;
  const SectionFigures model = record.sections[0];
  record.sections.clear();
  const std::vector<std::vector<int>> sizes = {{120, 78}, {100, 83, 15}, {90, 80, 19, 9}};
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    SectionFigures section = model;
    section.clusters = static_cast<int>(s) + 2;
    section.sizes = sizes[s];
    section.outliers = 200 - static_cast<int>(std::accumulate(sizes[s].begin(), sizes[s].end(), 0));
    section.reproducibility = 90.0 - 10.0 * static_cast<double>(s);
    section.mean_agreement = 85.5 - 10.0 * static_cast<double>(s);
    section.overall_f = 100.0 + static_cast<double>(s);
    section.variance_explained = 40.0 + 12.5 * static_cast<double>(s);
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
  ASSERT_EQ(chart.size(), 4u);
  // 90 % of 25 cells is 22.5, drawn as 23; 40 % is 10.
  EXPECT_EQ(chart[1], "  2   " + std::string(23, '#') + ".." + "   90.00  " + std::string(10, '=') +
                          std::string(15, '.') + "   40.00");
  EXPECT_EQ(overview_csv(overview),
            "clusters,reproducibility,mean_agreement,overall_f,variance_explained,smallest_cluster,smallest_percent,"
            "outliers,marked\r\n"
            "2,90.00,85.50,100.00,40.00,78,39.00,2,0\r\n"
            "3,80.00,75.50,101.00,52.50,15,7.50,2,1\r\n"
            "4,70.00,65.50,102.00,65.00,9,4.50,2,1\r\n");
}

// An infinite overall F prints "inf" in its column, an undefined one "-" (an empty cell in the CSV).
TEST(SolutionOverview, InfiniteAndUndefinedOverallF) {
  RunRecord record = three_solutions();
  record.sections[1].overall_f = std::numeric_limits<double>::infinity();
  record.sections[2].overall_f = std::nan("");
  const SolutionOverview overview = solution_overview(record);
  const std::vector<std::string> table = overview_table_lines(overview);
  EXPECT_EQ(table[2], "  3*          80.00     75.50       inf     52.50       15    7.50        2");
  EXPECT_EQ(table[3], "  4*          70.00     65.50         -     65.00        9    4.50        2");
  const std::string csv = overview_csv(overview);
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
    std::getline(csv, line);
    for (std::size_t s = 0; s < record.sections.size(); ++s) {
      const SectionFigures& section = record.sections[s];
      std::getline(csv, line);
      const std::string reproducibility =
          section.reproducibility ? string_printf("%.2f", *section.reproducibility) : std::string();
      EXPECT_EQ(line.substr(0, line.find(',', line.find(',') + 1)),
                string_printf("%d,%s", section.clusters, reproducibility.c_str()));
      EXPECT_NE(table[s + 1].find(string_printf("%9.2f %9.2f", section.overall_f, section.variance_explained)),
                std::string::npos)
          << table[s + 1];
      if (!section.reproducibility) {
        EXPECT_EQ(table[s + 1].substr(4, 15), std::string(14, ' ') + "-");
      }
    }
  }
}

class SolutionOverviewScreen : public ConsoleTest {};

TEST_F(SolutionOverviewScreen, ScreenAndPrinterFileShowTheTableAndTheChart) {
  TempFolder folder;
  const SolutionOverview overview = solution_overview(three_solutions());
  keys().press('x');
  show_overview(overview, [] {});
  const ScreenState& screen = keys().log().screens_at_key_waits.back();
  EXPECT_EQ(trimmed_row(screen, 0), "Which number of clusters: run 1, Fixture run one: outliers, three replications");
  const std::vector<std::string> table = overview_table_lines(overview);
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(trimmed_row(screen, 2 + static_cast<int>(i)), table[i]);
  const std::vector<std::string> chart = overview_chart_lines(overview);
  for (std::size_t i = 0; i < chart.size(); ++i) EXPECT_EQ(trimmed_row(screen, 14 + static_cast<int>(i)), chart[i]);
  EXPECT_EQ(trimmed_row(screen, 24), std::string(18, ' ') + "Press any key to return, or F1 for help.");

  // A title of the longest length goes whole on the row below.
  SolutionOverview titled = overview;
  titled.title = "Segments of the demo survey, 2 to 6 clusters, five replicates";
  titled.title.resize(60);
  keys().press('x');
  show_overview(titled, [] {});
  const ScreenState& long_title = keys().log().screens_at_key_waits.back();
  EXPECT_EQ(trimmed_row(long_title, 0), "Which number of clusters: run 1,");
  EXPECT_EQ(trimmed_row(long_title, 1), "  " + titled.title);

  append_overview(overview, 0);
  const std::string report = read_file("whichk.01");
  for (const std::string& line : table) EXPECT_NE(report.find(line + "\r\n"), std::string::npos) << line;
  for (const std::string& line : chart) EXPECT_NE(report.find(line + "\r\n"), std::string::npos) << line;
}

}  // namespace
}  // namespace korvan
