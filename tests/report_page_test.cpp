// The page of a run: the solutions' order, a solution asked for that the run lacks, the profile's
// section only with a profile, and text from the records escaped wherever it goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "formats/validity_record.h"
#include "report/report_page.h"

namespace korvan {
namespace {

RunRecord small_run() {
  RunRecord record;
  record.run.title = "Shoppers <b>&</b>";
  record.run.run_number = 4;
  record.run.variables = 2;
  record.run.min_clusters = 2;
  record.run.max_clusters = 3;
  record.run.min_cluster_size = 2;
  record.respondents = 10;
  record.labels = {"Price", "<script>alert(1)</script>"};
  SectionFigures two;
  two.clusters = 2;
  two.sizes = {6, 4};
  two.means = {{3, 1}, {1, 2}};
  two.grand_means = {2, 1.4};
  two.f_ratios = {2.5, 1.25};
  two.reproducibility = 80.666;
  SectionFigures three = two;
  three.clusters = 3;
  three.sizes = {5, 4, 1};
  three.means = {{3, 1}, {1, 2}, {2, 2}};
  three.previous_table = {{0, 0, 0, 0}, {0, 5, 0, 1}, {0, 0, 4, 0}};
  record.sections = {two, three};
  return record;
}

std::size_t at(const std::string& page, const std::string& what) {
  const std::size_t found = page.find(what);
  EXPECT_NE(found, std::string::npos) << what;
  return found;
}

TEST(ReportPageTest, OrdersSolutionsAndPutsTheOneAskedForFirst) {
  const std::string page = report_page({small_run(), std::nullopt, std::nullopt, std::nullopt});
  EXPECT_LT(at(page, "id=\"solution-2\""), at(page, "id=\"solution-3\""));
  EXPECT_EQ(page, report_page({small_run(), std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_NE(page.find("80.67"), std::string::npos);
  EXPECT_EQ(page.find("class=\"categorical\""), std::string::npos);
  EXPECT_EQ(page.find("://"), std::string::npos);
  // 3 clusters, the smallest of 1 under the minimum of 2: marked in the table.
  EXPECT_NE(page.find("<tr class=\"marked\" data-clusters=\"3\">"), std::string::npos);

  const std::string three_first = report_page({small_run(), std::nullopt, 3, std::nullopt});
  EXPECT_LT(at(three_first, "id=\"solution-3\""), at(three_first, "id=\"solution-2\""));
  try {
    report_page({small_run(), std::nullopt, 5, std::nullopt});
    ADD_FAILURE() << "a solution the run lacks was put first";
  } catch (const ReportError& error) {
    EXPECT_STREQ(error.what(), "Run 4 has no solution of 5 clusters.");
  }
}

// The evidence beside reproducibility: without clusvalid's record the page says how to make it;
// with it, a row per k (from 1 for the gap statistic), the favoured k marked, the note on a kept
// solution its best replication beats, and the reading.
TEST(ReportPageTest, WhichKEvidenceAndReading) {
  const std::string without = report_page({small_run(), std::nullopt, std::nullopt, std::nullopt});
  EXPECT_NE(without.find("clusvalid --run 4 makes them."), std::string::npos);
  EXPECT_EQ(without.find("which-k-evidence"), std::string::npos);

  RunRecord record = small_run();
  record.sections[1].replications = {ReplicationFigures{}, ReplicationFigures{}};
  record.sections[1].replications[0].variance_explained = 50.0;
  record.sections[1].replications[1].variance_explained = 60.0;
  record.sections[1].chosen = 1;
  record.sections[1].best_replication = 2;
  record.sections[1].best_variance_explained = 60.0;
  ValidityRecord validity;
  validity.run_number = 4;
  validity.respondents = 10;
  validity.gap = {{1, 3.0, 3.5, 0.5, 0.1}, {2, 2.0, 3.0, 1.0, 0.1}, {3, 1.9, 2.9, 1.0, 0.1}};
  validity.gap_k = 2;
  validity.solutions = {{2, 12.5, 40.0, false, 0.6, 0.9, {}}, {3, 10.0, 30.0, false, 0.4, 0.7, {}}};
  ReportContents contents{record, std::nullopt, std::nullopt, std::nullopt};
  contents.validity = validity;
  const std::string page = report_page(contents);
  EXPECT_NE(page.find("<tr class=\"evidence\" data-k=\"1\">"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"number silhouette\">0.600+</td>"), std::string::npos) << page;
  EXPECT_NE(page.find("k = 3: replication 2 explains 60.0 %, the kept one 50.0 %: raise the minimum cluster size or "
                      "the replications"),
            std::string::npos);
  EXPECT_NE(page.find("The criteria agree on 2 segments"), std::string::npos);
}

TEST(ReportPageTest, EscapesTheRecordsTextAndAddsTheProfileWhenThereIsOne) {
  ProfileRecord profile;
  profile.run_number = 4;
  profile.clusters = 2;
  profile.survey = "survey & more.csv";
  profile.sizes = {6, 4};
  ProfileRecordCategorical region;
  region.name = region.label = "region";
  region.categories = {"N<orth", "South"};
  region.counts = {{4, 1}, {2, 3}};
  profile.categorical = {region};
  const std::string page = report_page({small_run(), profile, std::nullopt, std::nullopt});
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("<title>Run 4: Shoppers &lt;b&gt;&amp;&lt;/b&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("class=\"categorical\""), std::string::npos);
  EXPECT_NE(page.find("survey &amp; more.csv"), std::string::npos);
  EXPECT_NE(page.find(">N&lt;orth</text>"), std::string::npos);
  EXPECT_NE(page.find("region: one category or one cluster only, no chi-square."), std::string::npos);
}

TEST(ReportPageTest, DatesTheRunByWhenItsRecordWasWritten) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const std::string page = report_page({small_run(), std::nullopt, std::nullopt, std::time_t{1797298800}});
  EXPECT_NE(page.find("<td>2026-12-15 01:40 (when solutions.04.json was written)</td>"), std::string::npos);
  EXPECT_EQ(report_page({small_run(), std::nullopt, std::nullopt, std::nullopt}).find("Run finished"), std::string::npos);
}

}  // namespace
}  // namespace korvan
