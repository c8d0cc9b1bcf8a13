// The page of a run: the solutions' order, a solution asked for that the run lacks, the profile's
// section only with a profile, and text from the records escaped wherever it goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "formats/validity_record.h"
#include "report/report_page.h"
#include "report/run_report_file.h"
#include "formats/prep_record.h"
#include "test_support.h"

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

// A deliverable: the summary with the chosen solution first, each solution with its own profile
// beside it and the chosen one marked, p-values as clusprof writes them, and the settings by
// plain names in an appendix at the end.
TEST(ReportPageTest, ReadsAsADeliverable) {
  ProfileRecord profile;
  profile.run_number = 4;
  profile.clusters = 2;
  profile.survey = "survey.csv";
  profile.sizes = {6, 4};
  ProfileRecordNumeric age;
  age.name = age.label = "age";
  age.means = {40, 30};
  age.grand_mean = 36;
  age.f_ratio = 9.5;
  age.df1 = 1;
  age.df2 = 8;
  age.p_value = 0.0151;
  profile.numeric = {age};
  ProfileRecordCategorical region;
  region.name = region.label = "region";
  region.categories = {"North", "South"};
  region.counts = {{6, 0}, {0, 4}};
  region.residuals = std::vector<std::vector<double>>{{3.2, -3.2}, {-3.2, 3.2}};
  region.chi_square = 10.0;
  region.df = 1;
  region.p_value = 0.00001;
  profile.categorical = {region};
  const std::string page = report_page({small_run(), profile, std::nullopt, std::nullopt, {}});
  // The profiled solution is the chosen one; the summary describes its segments.
  const std::size_t summary = at(page, "<section class=\"summary\">");
  EXPECT_LT(summary, at(page, "class=\"which-k\""));
  EXPECT_NE(page.find("Chosen: the solution of 2 clusters, the solution profiled on other variables."), std::string::npos);
  EXPECT_NE(page.find("<td class=\"description\">above average on Price (+1.00), below average on &lt;script&gt;alert(1)"
                      "&lt;/script&gt; (-0.40)</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<h2>Solution of 2 clusters (chosen)</h2>"), std::string::npos);
  EXPECT_NE(page.find("<h2>Solution of 3 clusters</h2>"), std::string::npos);
  // The profile inside its own solution's section, before the next solution.
  const std::size_t profile_at = at(page, "class=\"categorical\"");
  EXPECT_LT(at(page, "id=\"solution-2\""), profile_at);
  EXPECT_LT(profile_at, at(page, "id=\"solution-3\""));
  EXPECT_NE(page.find("<td class=\"number p-value\">p 0.0151</td>"), std::string::npos);
  EXPECT_NE(page.find("chi-square 10.00 on 1 df, p &lt;.0001;"), std::string::npos);
  // Settings last, by plain names; no file or setting names of the programs' own.
  const std::size_t appendix = at(page, "<section class=\"appendix\">");
  EXPECT_LT(at(page, "id=\"solution-3\""), appendix);
  EXPECT_LT(appendix, at(page, "<th scope=\"row\">Outlier distance</th>"));
  EXPECT_LT(appendix, at(page, "clusdat.04"));
  for (const char* internal : {"lines_per_page", "outlier_distance", "min_cluster_size", "run_number"}) {
    EXPECT_EQ(page.find(internal), std::string::npos) << internal;
  }

  // Without a profile the most reproducible solution without a too small cluster is chosen; --k
  // chooses another.
  RunRecord record = small_run();
  record.sections[1].reproducibility = 95;
  record.sections[1].sizes = {4, 3, 3};
  record.sections[1].previous_table = {{0, 0, 0, 0}, {0, 3, 0, 3}, {0, 1, 3, 0}};
  record.run.min_cluster_size = 1;
  const std::string by_rule = report_page({record, std::nullopt, std::nullopt, std::nullopt, {}});
  EXPECT_NE(by_rule.find("Chosen: the solution of 3 clusters, the most reproducible solution without a too small cluster."),
            std::string::npos);
  const std::string asked = report_page({record, std::nullopt, 2, std::nullopt, {}});
  EXPECT_NE(asked.find("Chosen: the solution of 2 clusters, the solution asked for."), std::string::npos);
}

// The files in a folder: a profile made from the run's record and respondent file as they stand
// goes into the page; once a batch has rewritten either, it is left out and the reason returned.
TEST(ReportPageTest, WritesTheProfileOnlyWithTheBatchItWasMadeFrom) {
  const testing::TempFolder folder;
  RunRecord record = small_run();
  // Control values within the record's ranges.
  record.run.respondents = 10;
  record.run.replications = 1;
  record.run.start_strategy = 1;
  record.run.max_iterations = 10;
  for (SectionFigures& section : record.sections) {
    section.replications = {{1, 2, 3, std::nullopt}};
    section.agreement = {{std::nullopt}};
  }
  testing::write_text("solutions.04.json", run_record_text(record));
  testing::write_text("respid.04", "the first batch's memberships\r\n");
  ProfileRecord profile;
  profile.run_number = 4;
  profile.clusters = 2;
  profile.survey = "survey.csv";
  profile.respondents = 10;
  profile.join.profiled = 10;
  profile.sizes = {6, 4};
  profile.batch = run_batch_in_folder(4);
  ASSERT_TRUE(profile.batch.has_value());
  testing::write_text("profile.04.json", profile_record_text(profile));

  EXPECT_EQ(write_run_report(4, std::nullopt, "report.04.html"), "");
  EXPECT_NE(testing::read_file("report.04.html").find("class=\"categorical\""), std::string::npos);

  testing::write_text("respid.04", "the next batch's memberships\r\n");
  const std::string refusal = "The profile of run 4 was made before the last batch: profile again.";
  EXPECT_EQ(write_run_report(4, std::nullopt, "report.04.html"), refusal);
  const std::string page = testing::read_file("report.04.html");
  EXPECT_EQ(page.find("class=\"categorical\""), std::string::npos);
  EXPECT_NE(page.find(refusal), std::string::npos);
}

// The page gives the question texts in full from the run's prep record, where the run's labels
// are still clusprep's cut of them; a label of the user's own stays.
TEST(ReportPageTest, NamesTheVariablesByTheirFullQuestionTexts) {
  const testing::TempFolder folder;
  RunRecord record = small_run();
  record.run.respondents = 10;
  record.run.replications = 1;
  record.run.start_strategy = 1;
  record.run.max_iterations = 10;
  for (SectionFigures& section : record.sections) {
    section.replications = {{1, 2, 3, std::nullopt}};
    section.agreement = {{std::nullopt}};
  }
  const std::string full = "How satisfied are you with our service overall, thinking of the last twelve months and "
                           "every branch you visited?";
  record.labels = {"How satisfied are you with our", "Price"};
  testing::write_text("solutions.04.json", run_record_text(record));
  testing::write_text("respid.04", "memberships\r\n");
  PrepRecord prep;
  prep.run_number = 4;
  prep.survey.path = "/study/survey.sav";
  prep.details = PrepDetails{"survey.sav", "sav", "respid", 1, "refuse", "none", {}};
  for (const char* label : {full.c_str(), "Price paid for the last purchase"}) {
    PrepVariable variable;
    variable.column = "q";
    variable.position = 2;
    variable.label = label;
    prep.details->variables.push_back(variable);
  }
  testing::write_text("prep.04.json", prep_record_text(prep));
  write_run_report(4, std::nullopt, "report.04.html");
  const std::string page = testing::read_file("report.04.html");
  EXPECT_NE(page.find("<li>" + full + "</li>"), std::string::npos);
  EXPECT_NE(page.find(full + ":"), std::string::npos);  // the charts' text alternatives
  EXPECT_EQ(page.find("<li>How satisfied are you with our</li>"), std::string::npos);
  EXPECT_NE(page.find("<li>Price</li>"), std::string::npos);  // "Price" is no cut of the prep's text

  // Edited with cluslab before the batch: the user's label wins.
  record.labels[0] = "Satisfaction";
  testing::write_text("solutions.04.json", run_record_text(record));
  write_run_report(4, std::nullopt, "report.04.html");
  const std::string edited = testing::read_file("report.04.html");
  EXPECT_NE(edited.find("<li>Satisfaction</li>"), std::string::npos);
  EXPECT_EQ(edited.find(full), std::string::npos);
}

// A weighted run: the which-k table gives the smallest share of the weight and says by what, and
// each solution has bars of its clusters' shares of the weight beside the respondents' sizes.
TEST(ReportPageTest, AWeightedRunShowsTheSharesOfTheWeight) {
  const RunRecord record = small_run();
  SolutionOverview weighted = solution_overview(record);
  RunSolutions solutions;
  solutions.run_number = 4;
  solutions.first_clusters = 2;
  for (int r = 0; r < 10; ++r) solutions.respondents.push_back(r + 1);
  solutions.clusters = {{1, 1, 1, 1, 1, 1, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 2, 2, 2, 2, 3}};
  add_weighted_shares(weighted, solutions, "<wt>", {1, 1, 1, 1, 1, 1, 1, 1, 1, 3});
  ReportContents contents{record, std::nullopt, std::nullopt, std::nullopt, {}};
  contents.weighted = weighted;
  const std::string page = report_page(contents);
  EXPECT_NE(page.find(">% of weight<"), std::string::npos);
  EXPECT_NE(page.find("Weighted by &lt;wt&gt;: the smallest cluster"), std::string::npos);
  EXPECT_NE(page.find(">25.00<"), std::string::npos);  // 3 of the weight 12
  EXPECT_LT(at(page, "id=\"solution-3\""), page.rfind("weighted-size-bars"));
  EXPECT_NE(page.find(">25.0%<"), std::string::npos);
  const std::string unweighted = report_page({record, std::nullopt, std::nullopt, std::nullopt, {}});
  EXPECT_EQ(unweighted.find("Weighted by"), std::string::npos);
  EXPECT_EQ(unweighted.find("weighted-size-bars"), std::string::npos);
  EXPECT_EQ(unweighted.find("% of weight"), std::string::npos);
}

TEST(ReportPageTest, DatesTheRunByWhenItsRecordWasWritten) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const std::string page = report_page({small_run(), std::nullopt, std::nullopt, std::time_t{1797298800}, {}});
  EXPECT_NE(page.find("<th scope=\"row\">Run finished</th><td>2026-12-15 01:40</td>"), std::string::npos) << page;
  EXPECT_NE(page.find("on 2 variables, run 2026-12-15 01:40.</p>"), std::string::npos);
  EXPECT_EQ(report_page({small_run(), std::nullopt, std::nullopt, std::nullopt, {}}).find("Run finished"), std::string::npos);
}

}  // namespace
}  // namespace korvan
