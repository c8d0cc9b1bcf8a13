// clusprof on a run prepared with respondent weights: with every weight 1 its figures are the
// unweighted ones (the Rao-Scott F then being Pearson's chi-square times (n-1) / (n df)); weights
// scaled by a constant give the same figures; and every output says what it is weighted by, with
// the weighted and unweighted n, while --unweighted gives the sample's own figures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/cluster_profile_record.h"
#include "analysis/other_variables.h"
#include "analysis/profile_csv.h"
#include "analysis/profile_report.h"
#include "analysis/significance_tables.h"
#include "analysis/survey_workbook.h"
#include "formats/control_file.h"
#include "formats/data_file.h"
#include "formats/prep_record.h"
#include "formats/weights_file.h"
#include "output/text_format.h"
#include "results/analysis_error.h"
#include "results/solution_overview.h"
#include "test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;

constexpr int RESPONDENTS = 36;

// Respondent r (101..136): cluster r % 3 + 1 in the solutions of 2 and 3 clusters alike (one
// column each), respondent 105 an outlier; spend and a region, 108's spend missing.
int cluster_of(int r) { return r == 5 ? 0 : r % 3 + 1; }

std::string respid_text() {
  std::string text;
  for (int r = 0; r < RESPONDENTS; ++r) {
    const int three = cluster_of(r);
    const int two = three == 0 ? 0 : (three == 3 ? 2 : three);
    text += string_printf("%6d %2d %2d\r\n", 101 + r, two, three);
  }
  return text;
}

std::string survey_text() {
  std::string text = "id,spend,region\n";
  const char* const regions[] = {"North", "South", "East", "West"};
  for (int r = 0; r < RESPONDENTS; ++r) {
    const std::string spend = r == 8 ? "" : std::to_string((r * 37) % 23 + 3 * cluster_of(r));
    text += std::to_string(101 + r) + "," + spend + "," + regions[(r * 7 + cluster_of(r)) % 4] + "\n";
  }
  return text;
}

// The run's files as clusprep and the engine leave them, weighted by `weights` (none: unweighted).
void write_run(const std::vector<double>& weights) {
  RunControl run = default_run(1, "Weighted", RESPONDENTS, 1);
  run.min_clusters = 2;
  run.max_clusters = 3;
  write_text("control.00", control_file_text({run}));
  write_text("respid.01", respid_text());
  write_text("survey.csv", survey_text());
  std::vector<RespondentRecord> records;
  for (int r = 0; r < RESPONDENTS; ++r) records.push_back({101 + r, {static_cast<float>(r)}});
  const std::string data = data_file_bytes(plain_data_header(1), records);
  write_text("clusdat.01", data);
  PrepRecord record{1, *file_identity_of("survey.csv"), std::nullopt, std::nullopt};
  if (!weights.empty()) {
    write_text("weights.01", weights_file_bytes({data_file_tie(data), weights}));
    record.weights = PrepWeights{"wt", "weights.01", RESPONDENTS, 1.0, 1.0};
  }
  write_text("prep.01.json", prep_record_text(record));
}

ClusterProfile profile(bool unweighted = false) {
  RunSolutions solutions = read_run_solutions(1);
  solutions.first_clusters = 2;
  ProfileRequest request{"survey.csv", "id", {"spend", "region"}, 3, {}};
  request.unweighted = unweighted;
  return profile_on_other_variables(solutions, request);
}

std::vector<double> varied_weights() {
  std::vector<double> weights;
  for (int r = 0; r < RESPONDENTS; ++r) weights.push_back(0.4 + 0.15 * ((r * 5) % 11));
  return weights;
}

TEST(WeightedProfile, WeightsOfOneGiveTheUnweightedFigures) {
  TempFolder folder;
  write_run(std::vector<double>(RESPONDENTS, 1.0));
  const ClusterProfile weighted = profile();
  const ClusterProfile plain = profile(true);
  ASSERT_TRUE(weighted.weighting.has_value());
  ASSERT_FALSE(plain.weighting.has_value());
  const int n = weighted.counts.profiled;
  EXPECT_EQ(n, 35);
  EXPECT_DOUBLE_EQ(weighted.weighting->total_weight, n);
  EXPECT_DOUBLE_EQ(weighted.weighting->effective_sample_size, n);
  for (int c = 0; c < 3; ++c) {
    const auto at = static_cast<std::size_t>(c);
    EXPECT_EQ(weighted.stats.sizes[at], plain.stats.sizes[at]);
    EXPECT_DOUBLE_EQ(weighted.weighting->cluster_weight[at], plain.stats.sizes[at]);
    EXPECT_NEAR(weighted.stats.means[at][0], plain.stats.means[at][0], 1e-12);
    EXPECT_NEAR(weighted.stats.deviations[at][0], plain.stats.deviations[at][0], 1e-12);
    EXPECT_DOUBLE_EQ(weighted.numeric_tests[0].cluster_weight[at], plain.numeric_tests[0].cluster_with_value[at]);
  }
  EXPECT_NEAR(weighted.stats.grand_means[0], plain.stats.grand_means[0], 1e-12);
  const CategoricalProfile& region = weighted.categorical[0];
  const CategoricalProfile& plain_region = plain.categorical[0];
  EXPECT_EQ(region.counts, plain_region.counts);
  for (std::size_t i = 0; i < region.counts.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(region.weighted_counts[i][c], region.counts[i][c]);
  }
  // With equal weights every design effect is n/(n-1): the Rao-Scott F is Pearson's chi-square
  // X2 scaled by (n-1)/(n df), on df and df (n-1) degrees of freedom.
  const double x2 = plain_region.test.statistic;
  const int df = plain_region.test.degrees_of_freedom;
  ASSERT_EQ(df, 6);
  EXPECT_NEAR(region.rao_scott.pearson, x2, 1e-9);
  EXPECT_NEAR(region.rao_scott.f, x2 * (n - 1) / (static_cast<double>(n) * df), 1e-9);
  EXPECT_NEAR(region.rao_scott.df1, df, 1e-9);
  EXPECT_NEAR(region.rao_scott.df2, df * (n - 1.0), 1e-6);
  // The numeric test is the Wald F of the segment means with each segment's own variance, not the
  // pooled one-way F: on (g - 1, n - 1) degrees of freedom with its n the same.
  EXPECT_EQ(weighted.numeric_tests[0].with_value, plain.numeric_tests[0].with_value);
  EXPECT_EQ(weighted.numeric_tests[0].df1, 2);
  EXPECT_EQ(weighted.numeric_tests[0].df2, weighted.numeric_tests[0].with_value - 1);
}

TEST(WeightedProfile, WeightsScaledByAConstantGiveTheSameFigures) {
  TempFolder folder;
  const std::vector<double> weights = varied_weights();
  write_run(weights);
  const ClusterProfile once = profile();
  // Each cluster's weighted mean of spend, summed here from the survey's own numbers.
  for (int cluster = 1; cluster <= 3; ++cluster) {
    double sum = 0.0;
    double weight = 0.0;
    for (int r = 0; r < RESPONDENTS; ++r) {
      if (cluster_of(r) != cluster || r == 8) continue;
      sum += weights[static_cast<std::size_t>(r)] * ((r * 37) % 23 + 3 * cluster);
      weight += weights[static_cast<std::size_t>(r)];
    }
    EXPECT_NEAR(once.stats.means[static_cast<std::size_t>(cluster - 1)][0], sum / weight, 1e-12) << cluster;
  }
  std::vector<double> scaled = weights;
  for (double& weight : scaled) weight *= 37.25;
  write_run(scaled);
  const ClusterProfile scaled_profile = profile();
  const auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); };
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_TRUE(same(once.stats.means[c][0], scaled_profile.stats.means[c][0])) << c;
    EXPECT_TRUE(same(once.weighting->cluster_weight[c] * 37.25, scaled_profile.weighting->cluster_weight[c])) << c;
  }
  EXPECT_TRUE(same(once.numeric_tests[0].f_ratio, scaled_profile.numeric_tests[0].f_ratio));
  EXPECT_TRUE(same(once.numeric_tests[0].p_value, scaled_profile.numeric_tests[0].p_value));
  EXPECT_TRUE(same(once.weighting->effective_sample_size, scaled_profile.weighting->effective_sample_size));
  const RaoScottTest& a = once.categorical[0].rao_scott;
  const RaoScottTest& b = scaled_profile.categorical[0].rao_scott;
  EXPECT_TRUE(same(a.f, b.f) && same(a.df1, b.df1) && same(a.df2, b.df2) && same(a.p_value, b.p_value));
  // The printed tables show shares and tests alike.
  const std::vector<std::string> once_lines = categorical_table_lines(once.categorical[0], 3, &*once.weighting);
  const std::vector<std::string> scaled_lines =
      categorical_table_lines(scaled_profile.categorical[0], 3, &*scaled_profile.weighting);
  for (std::size_t i = 0; i < once_lines.size(); ++i) {
    if (once_lines[i].find(" % ") != std::string::npos || once_lines[i].find("Rao-Scott") != std::string::npos) {
      EXPECT_EQ(once_lines[i], scaled_lines[i]);
    }
  }
}

TEST(WeightedProfile, EveryOutputSaysWhatItIsWeightedByAndUnweightedGivesTodaysFigures) {
  TempFolder folder;
  write_run(varied_weights());
  const ClusterProfile weighted = profile();
  const std::vector<std::string> join = join_summary_lines(weighted);
  EXPECT_EQ(join[join.size() - 2], "Weighted by wt.");
  EXPECT_EQ(join.back().rfind("Weighted n ", 0), 0u) << join.back();
  EXPECT_NE(join.back().find(", unweighted n 35, effective sample size "), std::string::npos) << join.back();
  EXPECT_EQ(numeric_test_lines(weighted).front(), "Significance of the Numeric Variables, weighted by wt (Wald F)");
  const std::string csv = profile_csv(weighted);
  EXPECT_EQ(csv.substr(0, csv.find('\r')),
            "variable,type,cluster,size,weighted_size,n,weighted_n,category,mean,count,weighted_count,percent,test,"
            "statistic,df1,df2,p_value,missing,weighted_by,label");
  EXPECT_NE(csv.find(",wald_f,"), std::string::npos);
  EXPECT_NE(csv.find(",rao_scott_f,"), std::string::npos);
  const ProfileRecord record = parse_profile_record(profile_record_text(weighted));
  ASSERT_TRUE(record.weighting.has_value());
  EXPECT_EQ(record.weighting->column, "wt");
  EXPECT_DOUBLE_EQ(record.weighting->total, weighted.weighting->total_weight);
  EXPECT_EQ(record.weighting->categorical_counts[0], weighted.categorical[0].weighted_counts);
  EXPECT_EQ(profile_record_text(record), profile_record_text(weighted));

  append_profile(weighted, 0);
  EXPECT_NE(read_file("profile.01").find("Weighted by wt."), std::string::npos);
  EXPECT_NE(read_file("profile.01").find("region: categories by cluster, weighted by wt"), std::string::npos);

  // Unweighted, the figures are those of the run without weights, byte for byte.
  const std::string unweighted_csv = profile_csv(profile(true));
  write_run({});
  EXPECT_EQ(unweighted_csv, profile_csv(profile()));
  EXPECT_EQ(unweighted_csv.find("weighted"), std::string::npos);
}

TEST(WeightedProfile, AWeightsFileThatIsGoneOrForeignIsRefused) {
  TempFolder folder;
  write_run(varied_weights());
  std::remove("weights.01");
  try {
    profile();
    ADD_FAILURE() << "profiled without its weights";
  } catch (const AnalysisError& error) {
    EXPECT_STREQ(error.what(),
                 "weights.01 is missing, though run 1 was prepared weighted by wt; prepare it again, or ask for "
                 "unweighted figures.");
  }
  EXPECT_NO_THROW(profile(true));
  write_text("weights.01", weights_file_bytes({data_file_tie("another data file"), varied_weights()}));
  EXPECT_THROW(profile(), AnalysisError);
}

// Which k: each cluster's share of the weight beside its size, the 5 % mark on the smallest
// weighted share; equal weights give the unweighted shares.
TEST(WeightedOverview, SharesOfTheWeightAndTheMarkOnTheSmallest) {
  RunSolutions solutions;
  solutions.run_number = 1;
  solutions.first_clusters = 2;
  for (int r = 0; r < 20; ++r) solutions.respondents.push_back(r + 1);
  solutions.clusters.resize(2);
  for (int r = 0; r < 20; ++r) {
    solutions.clusters[0].push_back(static_cast<std::int8_t>(r < 10 ? 1 : 2));
    solutions.clusters[1].push_back(static_cast<std::int8_t>(r == 0 ? 0 : r < 10 ? 1 : r < 18 ? 2 : 3));
  }
  SolutionOverview overview;
  overview.run_number = 1;
  overview.respondents = 20;
  overview.min_cluster_size = 1;
  for (const int k : {2, 3}) {
    SolutionOverviewRow row;
    row.clusters = k;
    row.smallest = k == 2 ? 10 : 2;
    row.smallest_percent = k == 2 ? 50.0 : 10.0;
    overview.rows.push_back(row);
  }
  SolutionOverview equal = overview;
  add_weighted_shares(equal, solutions, "wt", std::vector<double>(20, 2.5));
  EXPECT_EQ(equal.rows[1].sizes, (std::vector<int>{9, 8, 2}));
  EXPECT_DOUBLE_EQ(*equal.rows[1].smallest_weighted_percent, equal.rows[1].smallest_percent);
  EXPECT_DOUBLE_EQ(equal.rows[1].weighted_percent[1], 40.0);
  EXPECT_DOUBLE_EQ(equal.effective_sample_size, 20.0);
  EXPECT_FALSE(equal.rows[1].marked);

  // The two respondents of cluster 3 weigh little: under 5 % of the weight, the solution is marked.
  std::vector<double> weights(20, 1.0);
  weights[18] = weights[19] = 0.25;
  add_weighted_shares(overview, solutions, "wt", weights);
  // Of the run's whole weight, 18.5 (the outlier's too): 0.5 is 2.70 %, 9 and 8 are 48.6 and 43.2 %.
  EXPECT_DOUBLE_EQ(*overview.rows[1].smallest_weighted_percent, 2.70);
  EXPECT_TRUE(overview.rows[1].marked);
  EXPECT_FALSE(overview.rows[0].marked);
  const std::vector<std::string> table = overview_table_lines(overview);
  // 18.5^2 / (18 + 2 x 0.0625) = 18.88
  EXPECT_EQ(table.back(), "Weighted by wt (effective sample size 18.9): shares of the weight.");
  EXPECT_EQ(weighted_share_lines(overview)[3], "  3 n       9      8      2");
  EXPECT_EQ(weighted_share_lines(overview)[4], "    %    48.6   43.2    2.7");
  EXPECT_NE(overview_csv(overview).find(",smallest_weighted_percent,weighted_percents,weighted_by\r\n"),
            std::string::npos);

  // The workbook's which-k sheet: the table of shares after the unweighted one, its first cells.
  const WorkbookSheet sheet = which_k_sheet(overview);
  const auto text_at = [&](std::size_t row) {
    const auto* text = sheet.rows[row].empty() ? nullptr : std::get_if<std::string>(&sheet.rows[row][0]);
    return text == nullptr ? std::string() : *text;
  };
  std::size_t weighted_row = 0;
  while (weighted_row < sheet.rows.size() && text_at(weighted_row).rfind("Weighted by", 0) != 0) ++weighted_row;
  ASSERT_LT(weighted_row + 3, sheet.rows.size());
  EXPECT_EQ(text_at(weighted_row), "Weighted by wt; effective sample size");
  EXPECT_EQ(text_at(weighted_row + 1), "Clusters");
  EXPECT_EQ(std::get<double>(sheet.rows[weighted_row + 3][0]), 3.0);
}

}  // namespace
}  // namespace korvan
