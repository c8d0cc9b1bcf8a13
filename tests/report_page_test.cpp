// The page of a run: the solutions' order, a solution asked for that the run lacks, the profile's
// section only with a profile, and text from the records escaped wherever it goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "report/report_page.h"
#include "report/run_report_file.h"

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
  const std::string page = report_page({small_run(), std::nullopt, std::nullopt, std::nullopt, {}});
  EXPECT_LT(at(page, "id=\"solution-2\""), at(page, "id=\"solution-3\""));
  EXPECT_EQ(page, report_page({small_run(), std::nullopt, std::nullopt, std::nullopt, {}}));
  EXPECT_NE(page.find("80.67"), std::string::npos);
  EXPECT_EQ(page.find("class=\"categorical\""), std::string::npos);
  EXPECT_EQ(page.find("://"), std::string::npos);
  // 3 clusters, the smallest of 1 under the minimum of 2: marked in the table.
  EXPECT_NE(page.find("<tr class=\"marked\" data-clusters=\"3\">"), std::string::npos);

  const std::string three_first = report_page({small_run(), std::nullopt, 3, std::nullopt, {}});
  EXPECT_LT(at(three_first, "id=\"solution-3\""), at(three_first, "id=\"solution-2\""));
  try {
    report_page({small_run(), std::nullopt, 5, std::nullopt, {}});
    ADD_FAILURE() << "a solution the run lacks was put first";
  } catch (const ReportError& error) {
    EXPECT_STREQ(error.what(), "Run 4 has no solution of 5 clusters.");
  }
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
  const std::string page = report_page({small_run(), profile, std::nullopt, std::nullopt, {}});
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("<title>Run 4: Shoppers &lt;b&gt;&amp;&lt;/b&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("class=\"categorical\""), std::string::npos);
  EXPECT_NE(page.find("survey &amp; more.csv"), std::string::npos);
  EXPECT_NE(page.find(">N&lt;orth</text>"), std::string::npos);
  EXPECT_NE(page.find("region: one category or one cluster only, no chi-square."), std::string::npos);
}

// A profile is used only with the run's files it was made from; the page says why one is left out.
TEST(ReportPageTest, SetsAsideAProfileOfAnotherBatch) {
  ProfileRecord profile;
  profile.run_number = 1;
  const RunBatch made{sha256_hex("solutions of the first batch"), sha256_hex("respid of the first batch")};
  const RunBatch later{sha256_hex("solutions of the second batch"), made.respid_sha256};
  const std::string stale = "The profile of run 1 was made before the last batch: profile again.";
  const struct {
    std::optional<RunBatch> of_profile;
    std::optional<RunBatch> in_folder;
    std::string refusal;
  } cases[] = {
      {made, made, ""},
      {made, later, stale},
      {made, std::nullopt, stale},
      {std::nullopt, made, "The profile of run 1 does not say which batch it was made from: profile again."},
  };
  for (const auto& c : cases) {
    profile.batch = c.of_profile;
    EXPECT_EQ(profile_batch_refusal(profile, c.in_folder), c.refusal);
  }
  ReportContents contents{small_run(), std::nullopt, std::nullopt, std::nullopt, stale};
  const std::string page = report_page(contents);
  EXPECT_NE(page.find("<p class=\"profile-set-aside\">" + stale + "</p>"), std::string::npos);
  EXPECT_EQ(page.find("class=\"categorical\""), std::string::npos);
}

TEST(ReportPageTest, DatesTheRunByWhenItsRecordWasWritten) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const std::string page = report_page({small_run(), std::nullopt, std::nullopt, std::time_t{1797298800}, {}});
  EXPECT_NE(page.find("<td>2026-12-15 01:40 (when solutions.04.json was written)</td>"), std::string::npos);
  EXPECT_EQ(report_page({small_run(), std::nullopt, std::nullopt, std::nullopt, {}}).find("Run finished"), std::string::npos);
}

}  // namespace
}  // namespace korvan
