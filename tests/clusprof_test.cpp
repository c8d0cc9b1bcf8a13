// clusprof: the join of a run's solution with other variables, what it counts, the statistics
// against hand-worked and independently computed figures, the engine's own profile reproduced
// on its clustering variables, the printer file and the form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "results/analysis_error.h"
#include "analysis/clusprof_form.h"
#include "analysis/profile_column_list.h"
#include "analysis/other_variables.h"
#include "analysis/profile_csv.h"
#include "analysis/cluster_profile_record.h"
#include "analysis/profile_report.h"
#include "analysis/significance_tables.h"
#include "output/text_format.h"
#include "formats/control_file.h"
#include "formats/data_file.h"
#include "test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;

// Solutions of 2 and 3 clusters. In the CSV, 18 has no row, 19 is in no solution, 13 and 16
// miss a value, and 15 is an outlier: 11 and 12 are profiled in cluster 1, 14 and 17 in 2.
constexpr const char* RESPID =
    "    11  1  1\r\n    12  1  2\r\n    13  2  3\r\n    14  2  3\r\n"
    "    15  0  0\r\n    16  1  1\r\n    17  2  2\r\n    18  1  2\r\n";
constexpr const char* OTHER_CSV =
    "id,name,spend,visits\n"
    "12,b,20,3\n11,a,10,1\n13,c,30,NA\n14,d,40,4\n15,e,50,5\n16,f,,6\n19,z,70,7\n17,g,60,2\n";

void write_control(int min_clusters, int max_clusters) {
  RunControl run = default_run(1, "Shoppers", 100, 2);
  run.min_clusters = static_cast<std::int16_t>(min_clusters);
  run.max_clusters = static_cast<std::int16_t>(max_clusters);
  write_text("control.00", control_file_text({run}));
}

RunSolutions solutions_of(int first_clusters) {
  RunSolutions solutions = read_run_solutions(1);
  solutions.first_clusters = first_clusters;
  return solutions;
}

ProfileRequest request_of(int clusters, std::vector<std::string> variables = {"spend", "visits"},
                          const std::string& respondent = "id", const std::string& csv = "other.csv") {
  return ProfileRequest{csv, respondent, std::move(variables), clusters, {}};
}

// The report's lines without line ends, blank lines and page headings.
std::vector<std::string> printed_lines(const std::string& report) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.find('\f') != std::string::npos) continue;
    lines.push_back(line);
  }
  return lines;
}

class ClusprofTest : public ::testing::Test {
 protected:
  ClusprofTest() {
    write_text("respid.01", RESPID);
    write_text("other.csv", OTHER_CSV);
  }
  TempFolder folder_;
};

TEST_F(ClusprofTest, JoinCountsEveryRespondentAndProfilesTheRest) {
  const ClusterProfile profile = profile_on_other_variables(solutions_of(2), request_of(2));
  EXPECT_EQ(profile.counts.without_row, 1);
  EXPECT_EQ(profile.counts.outliers, 1);
  EXPECT_EQ(profile.counts.profiled, 6);
  EXPECT_EQ(profile.counts.missing, 2);  // 13 and 16, each left out of one variable only
  EXPECT_EQ(profile.counts.rows_not_in_run, 1);
  const ProfileStatistics& stats = profile.stats;
  EXPECT_EQ(stats.sizes[0], 3);  // 11, 12 and 16
  EXPECT_EQ(stats.sizes[1], 3);  // 13, 14 and 17
  // spend, without 16: means 15 and 130 / 3 about 32; between 2 x 17^2 + 3 x (34 / 3)^2 =
  // 2890 / 3 on 1, within 50 + 1400 / 3 = 1550 / 3 on 3: F = 2890 / 3 / (1550 / 9) = 5.5935...
  // visits, without 13: means 10 / 3 and 3 about 3.2; between 3 x (2 / 15)^2 + 2 x 0.2^2 = 2 / 15
  // on 1, within 38 / 3 + 2 = 44 / 3 on 3: F = (2 / 15) / (44 / 9) = 0.0272727...
  EXPECT_EQ(stats.means[0][0], 15.0);
  EXPECT_DOUBLE_EQ(stats.means[1][0], 130.0 / 3);
  EXPECT_DOUBLE_EQ(stats.means[0][1], 10.0 / 3);
  EXPECT_EQ(stats.means[1][1], 3.0);
  EXPECT_EQ(stats.grand_means[0], 32.0);
  EXPECT_DOUBLE_EQ(stats.grand_means[1], 3.2);
  EXPECT_DOUBLE_EQ(stats.f_ratios[0], (2890.0 / 3) / (1550.0 / 9));
  EXPECT_NEAR(stats.f_ratios[1], (2.0 / 15) / (44.0 / 9), 1e-15);
  EXPECT_DOUBLE_EQ(stats.overall_f, (2890.0 / 3 + 2.0 / 15) / (1550.0 / 9 + 44.0 / 9));
  EXPECT_EQ(profile.labels[1], "visits");
  ASSERT_EQ(profile.numeric_tests.size(), 2u);
  EXPECT_EQ(profile.numeric_tests[0].with_value, 5);
  EXPECT_EQ(profile.numeric_tests[0].missing, 1);
  EXPECT_EQ(profile.numeric_tests[0].df1, 1);
  EXPECT_EQ(profile.numeric_tests[0].df2, 3);

  // Three clusters on visits: 11 and 16 in cluster 1, 12 and 17 in 2, 13 and 14 in 3, where 13
  // has no value.
  const ClusterProfile three = profile_on_other_variables(solutions_of(2), request_of(3, {"visits"}));
  EXPECT_EQ(three.counts.missing, 1);
  EXPECT_EQ((std::vector<int>{three.stats.sizes[0], three.stats.sizes[1], three.stats.sizes[2]}),
            (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(three.stats.means[1][0], 2.5);
  EXPECT_EQ(three.stats.means[2][0], 4.0);
}

TEST_F(ClusprofTest, FRatiosAgreeWithATwoPassComputation) {
  // 300 respondents in four clusters and outliers, on an age-like, a spend-like and a rating-like
  // variable whose cluster means differ by different amounts; some ratings are missing, and those
  // respondents are left out of the ratings only.
  std::mt19937 generator(8);
  std::normal_distribution<double> noise(0.0, 1.0);
  const double centres[4][3] = {{35, 120, 3}, {42, 80, 5}, {58, 95, 4}, {47, 150, 4.5}};
  const double spreads[3] = {9, 30, 1.2};
  std::string respid;
  std::string csv = "respondent,age,spend,rating\n";
  std::vector<std::vector<double>> values;  // per profiled respondent: cluster, then the values
  for (int r = 0; r < 300; ++r) {
    const int cluster = r % 23 == 0 ? 0 : 1 + r % 4;
    respid += string_printf("%6d %2d\r\n", 5000 + r, cluster);
    std::vector<double> row{static_cast<double>(cluster)};
    std::string cells = std::to_string(5000 + r);
    for (int v = 0; v < 3; ++v) {
      const double centre = cluster == 0 ? centres[0][v] : centres[cluster - 1][v];
      const double value = std::round((centre + spreads[v] * noise(generator)) * 100.0) / 100.0;
      const bool missing = r % 31 == 5 && v == 2;
      // The values are profiled as read, in double precision.
      row.push_back(missing ? std::nan("") : std::stod(string_printf("%.2f", value)));
      cells += missing ? "," : string_printf(",%.2f", value);
    }
    csv += cells + "\n";
    if (cluster != 0) values.push_back(row);
  }
  write_text("respid.01", respid);
  write_text("other.csv", csv);
  const ClusterProfile profile =
      profile_on_other_variables(solutions_of(4), request_of(4, {"age-rating"}, "respondent"));
  ASSERT_EQ(profile.counts.profiled, static_cast<int>(values.size()));

  // Means first, then sums of squares about them, all in double precision.
  double between_sum = 0.0;
  double within_sum = 0.0;
  for (int v = 0; v < 3; ++v) {
    double grand = 0.0;
    double sums[5] = {};
    double counts[5] = {};
    double t = 0.0;
    for (const auto& row : values) {
      if (std::isnan(row[v + 1])) continue;
      t += 1.0;
      grand += row[v + 1];
      sums[static_cast<int>(row[0])] += row[v + 1];
      counts[static_cast<int>(row[0])] += 1.0;
    }
    grand /= t;
    double between = 0.0;
    double within = 0.0;
    for (int c = 1; c <= 4; ++c) between += counts[c] * std::pow(sums[c] / counts[c] - grand, 2);
    for (const auto& row : values) {
      if (std::isnan(row[v + 1])) continue;
      within += std::pow(row[v + 1] - sums[static_cast<int>(row[0])] / counts[static_cast<int>(row[0])], 2);
    }
    between /= 3.0;
    within /= t - 4.0;
    between_sum += between;
    within_sum += within;
    EXPECT_NEAR(profile.stats.f_ratios[static_cast<std::size_t>(v)], between / within, 1e-9 * between / within) << v;
    for (int c = 1; c <= 4; ++c) {
      EXPECT_NEAR(profile.stats.means[static_cast<std::size_t>(c - 1)][static_cast<std::size_t>(v)], sums[c] / counts[c], 1e-9);
    }
  }
  EXPECT_NEAR(profile.stats.overall_f, between_sum / within_sum, 1e-9 * between_sum / within_sum);
}

TEST_F(ClusprofTest, AnOffsetLeavesTheFiguresAsPrinted) {
  // Ratings 1 to 7 of 90 respondents in three clusters, as they stand and shifted by 1000 and
  // 100000 (a year, an index): the F ratios and deviations print the same.
  std::mt19937 generator(3);
  std::uniform_int_distribution<int> rating(1, 7);
  std::string respid;
  std::string csv = "id,x,x_year,x_index\n";
  for (int r = 0; r < 90; ++r) {
    const int cluster = 1 + r % 3;
    respid += string_printf("%6d %2d\r\n", 100 + r, cluster);
    const int x = std::min(7, rating(generator) + cluster - 1);
    csv += string_printf("%d,%d,%d,%d\n", 100 + r, x, x + 1000, x + 100000);
  }
  write_text("respid.01", respid);
  write_text("other.csv", csv);
  const ClusterProfile profile = profile_on_other_variables(solutions_of(3), request_of(3, {"x-x_index"}));
  const ProfileStatistics& stats = profile.stats;
  ASSERT_GT(stats.f_ratios[0], 1.0);
  for (std::size_t v = 1; v < 3; ++v) {
    EXPECT_EQ(string_printf("%7.2f", stats.f_ratios[v]), string_printf("%7.2f", stats.f_ratios[0])) << v;
    EXPECT_NEAR(stats.f_ratios[v], stats.f_ratios[0], 1e-9 * stats.f_ratios[0]) << v;
    for (std::size_t c = 0; c < 3; ++c) {
      EXPECT_EQ(string_printf("%5.1f", stats.deviations[c][v]), string_printf("%5.1f", stats.deviations[c][0]));
    }
  }
}

// Text columns, and numeric codes named as categorical, are profiled as categories. The
// chi-square on 1 df has the closed form p = erfc(sqrt(chi-square / 2)).
TEST_F(ClusprofTest, CategoricalVariablesByCluster) {
  // Profiled: 11, 12 and 16 in cluster 1, 13, 14 and 17 in cluster 2; 15 is an outlier; 16 has
  // no region.
  write_text("other.csv",
             "id,gender,region,code,spend\n11,F,North,1,10\n12,F,North,1,20\n13,M,South,2,30\n14,M,South,2,40\n"
             "15,F,North,1,50\n16,F,,2,\n17,M,North,1,60\n19,M,East,1,70\n");
  ProfileRequest request = request_of(2, {"gender", "region", "spend"});
  request.categorical = {"code"};
  const ClusterProfile profile = profile_on_other_variables(solutions_of(2), request);
  EXPECT_EQ(profile.variable_count(), 1);
  ASSERT_EQ(profile.categorical.size(), 3u);
  const auto p_of = [](double chi_square) { return std::erfc(std::sqrt(chi_square / 2.0)); };

  // gender: all F in cluster 1, all M in 2; expected 1.5 in each cell: chi-square 4 x 1.5^2 /
  // 1.5 = 6; residual 1.5 / sqrt(1.5 x 0.5 x 0.5) = 2.449.
  const CategoricalProfile& gender = profile.categorical[0];
  EXPECT_EQ(gender.categories, (std::vector<std::string>{"F", "M"}));
  EXPECT_EQ(gender.counts, (std::vector<std::vector<int>>{{3, 0}, {0, 3}}));
  EXPECT_NEAR(gender.test.statistic, 6.0, 1e-12);
  EXPECT_EQ(gender.test.degrees_of_freedom, 1);
  EXPECT_NEAR(gender.test.p_value, p_of(6.0), 1e-9);
  EXPECT_NEAR(gender.test.residuals[0][0], std::sqrt(6.0), 1e-9);
  EXPECT_EQ(categorical_table_lines(gender, 2),
            (std::vector<std::string>{
                "gender: categories by cluster (count, percent of the cluster, residual)",
                "Cluster           1     2 Total",
                "F          n      3     0     3",
                "           %  100.0   0.0  50.0",
                "           r  +2.4* -2.4*",
                "M          n      0     3     3",
                "           %    0.0 100.0  50.0",
                "           r  -2.4* +2.4*",
                "Missing 0.  Chi-square 6.00, 1 df, p " + string_printf("%.4f", p_of(6.0)) + ".",
                "4 cells (100.0 %) have an expected count less than 5;",
                "the minimum expected count is 1.50.",
                "* adjusted residual beyond 1.96 either way: over (+) or under (-) represented.",
            }));

  // region, without 16: North 2 and 1, South 0 and 2 of 5; expected 1.2, 1.8, 0.8, 1.2, each
  // 0.8 away: chi-square 0.64 (1 / 1.2 + 1 / 1.8 + 1 / 0.8 + 1 / 1.2) = 2.2222.
  const CategoricalProfile& region = profile.categorical[1];
  EXPECT_EQ(region.categories, (std::vector<std::string>{"North", "South"}));
  EXPECT_EQ(region.missing, 1);
  EXPECT_NEAR(region.test.statistic, 0.64 * (1 / 1.2 + 1 / 1.8 + 1 / 0.8 + 1 / 1.2), 1e-12);
  EXPECT_NEAR(region.test.p_value, p_of(region.test.statistic), 1e-9);

  // code, numbers named as categories, in rising order: 1 1 2 against 2 2 1: chi-square 2 / 3.
  const CategoricalProfile& code = profile.categorical[2];
  EXPECT_EQ(code.categories, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(code.counts, (std::vector<std::vector<int>>{{2, 1}, {1, 2}}));
  EXPECT_NEAR(code.test.p_value, p_of(2.0 / 3.0), 1e-9);

  // spend, numeric, without 16: 15 and 130 / 3 about 32, as in the join above.
  EXPECT_EQ(profile.numeric_tests[0].missing, 1);
  EXPECT_EQ(profile.stats.grand_means[0], 32.0);
  EXPECT_EQ(profile.counts.missing, 1);

  // As a tidy table: a row per numeric variable and cluster, per category and cluster.
  std::istringstream csv(profile_csv(profile));
  std::vector<std::string> rows;
  for (std::string line; std::getline(csv, line);) rows.push_back(line.substr(0, line.size() - 1));
  ASSERT_EQ(rows.size(), 1u + 2 + 2 * (2 + 2 + 2));
  EXPECT_EQ(rows[0],
            "variable,type,cluster,size,n,category,mean,count,percent,residual,statistic,df1,df2,p_value,missing,"
            "small_expected_cells,small_expected_percent,minimum_expected,label");
  // n: 16 has no spend, so cluster 1's mean stands on 2 of its 3.
  EXPECT_EQ(rows[1].rfind("spend,numeric,1,3,2,,15,,,,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2].rfind("spend,numeric,2,3,3,,43.33333333,,,,", 0), 0u) << rows[2];
  EXPECT_EQ(rows[3], "gender,categorical,1,3,3,F,,3,100," + string_printf("%.10g", std::sqrt(6.0)) + ",6,1,," +
                         string_printf("%.10g", gender.test.p_value) + ",0,4,100,1.5,gender");
  EXPECT_EQ(rows[6].rfind("gender,categorical,2,3,3,M,,3,100,", 0), 0u) << rows[6];
  // region's cluster 1 has 2 respondents with a region.
  EXPECT_EQ(rows[7].rfind("region,categorical,1,3,2,North,,2,100,", 0), 0u) << rows[7];

  // And for programs, beside the printer file.
  append_profile(profile, 0);
  const std::string record = read_file("profile.01.json");
  EXPECT_NE(record.find("\"format\": \"korvan profile record\""), std::string::npos);
  EXPECT_NE(record.find("\"categories\": [\n    \"North\",\n    \"South\"\n   ]"), std::string::npos) << record;
  EXPECT_NE(record.find("\"chi_square\": 6.0"), std::string::npos) << record;
  EXPECT_EQ(profile_record_text(profile), record);
  // Read back as written.
  const ProfileRecord back = parse_profile_record(record);
  EXPECT_EQ(back.run_number, 1);
  EXPECT_EQ(back.sizes, (std::vector<int>{3, 3}));
  ASSERT_EQ(back.numeric.size(), 1u);
  EXPECT_EQ(back.numeric[0].f_ratio, profile.numeric_tests[0].f_ratio);
  EXPECT_EQ(back.numeric[0].means[1], profile.stats.means[1][0]);
  ASSERT_EQ(back.categorical.size(), 3u);
  EXPECT_EQ(back.categorical[1].categories, region.categories);
  EXPECT_EQ(back.categorical[2].counts, code.counts);
  ASSERT_TRUE(back.categorical[1].residuals.has_value());
  EXPECT_EQ(*back.categorical[1].residuals, region.test.residuals);
  EXPECT_EQ(back.categorical[0].chi_square, gender.test.statistic);
}

// The numeric tests stand on the clusters that hold values, on the values as read, and give an
// infinite F where every cluster is constant and an undefined one ("-") where no test can be made,
// whatever the unit; each against a two-pass computation of its own.
TEST_F(ClusprofTest, NumericTestsOnTheClustersWithValues) {
  // 60 respondents in four clusters (every 13th an outlier); ages about 30, 40, 50 and 60.
  std::mt19937 generator(21);
  std::normal_distribution<double> noise(0.0, 6.0);
  std::string respid;
  std::string csv = "id,age,age_1e8,age_small,age_big,k4,flat,blank3,only1,none,outliers_only\n";
  struct Row {
    int cluster;
    double age;
  };
  std::vector<Row> rows;
  for (int r = 0; r < 60; ++r) {
    const int cluster = r % 13 == 0 ? 0 : 1 + r % 4;
    respid += string_printf("%6d %2d\r\n", 100 + r, cluster);
    const double age = std::round((20.0 + 10.0 * std::max(cluster, 1) + noise(generator)) * 10.0) / 10.0;
    rows.push_back({cluster, age});
    csv += string_printf("%d,%.1f,%.1f,%.7g,%.1f,%d,5,%s,%s,,%s\n", 100 + r, age, age + 1e8, age * 1e-6, age * 1e6,
                         10 * cluster, cluster == 3 ? "" : string_printf("%.1f", age).c_str(),
                         cluster == 1 ? string_printf("%.1f", age).c_str() : "",
                         cluster == 0 ? string_printf("%.1f", age).c_str() : "");
  }
  write_text("respid.01", respid);
  write_text("other.csv", csv);
  const ClusterProfile profile = profile_on_other_variables(
      solutions_of(4), request_of(4, {"age", "age_1e8", "age_small", "age_big", "k4", "flat", "blank3", "only1", "none",
                                      "outliers_only"}));

  // F of the values as written (scale and offset as the column has them), on the clusters with values.
  struct Reference {
    double f;
    int df1;
    int df2;
  };
  const auto reference = [&](double scale, double offset, bool without_3) {
    double sums[5] = {};
    double counts[5] = {};
    double total = 0.0;
    double n = 0.0;
    for (const Row& row : rows) {
      if (row.cluster == 0 || (without_3 && row.cluster == 3)) continue;
      const double x = std::stod(string_printf(scale == 1e-6 ? "%.7g" : "%.1f", row.age * scale + offset));
      sums[row.cluster] += x;
      counts[row.cluster] += 1.0;
      total += x;
      n += 1.0;
    }
    const double grand = total / n;
    double between = 0.0;
    double within = 0.0;
    int groups = 0;
    for (int c = 1; c <= 4; ++c) {
      if (counts[c] == 0.0) continue;
      ++groups;
      between += counts[c] * std::pow(sums[c] / counts[c] - grand, 2);
    }
    for (const Row& row : rows) {
      if (row.cluster == 0 || (without_3 && row.cluster == 3)) continue;
      const double x = std::stod(string_printf(scale == 1e-6 ? "%.7g" : "%.1f", row.age * scale + offset));
      within += std::pow(x - sums[row.cluster] / counts[row.cluster], 2);
    }
    return Reference{(between / (groups - 1)) / (within / (n - groups)), groups - 1, static_cast<int>(n) - groups};
  };
  const auto& tests = profile.numeric_tests;
  ASSERT_EQ(tests.size(), 10u);
  const struct {
    std::size_t variable;
    Reference expected;
  } finite[] = {
      {0, reference(1.0, 0.0, false)},  {1, reference(1.0, 1e8, false)}, {2, reference(1e-6, 0.0, false)},
      {3, reference(1e6, 0.0, false)}, {6, reference(1.0, 0.0, true)},
  };
  for (const auto& c : finite) {
    const NumericTest& test = tests[c.variable];
    EXPECT_NEAR(test.f_ratio, c.expected.f, 1e-9 * c.expected.f) << profile.names[c.variable];
    EXPECT_EQ(test.df1, c.expected.df1) << profile.names[c.variable];
    EXPECT_EQ(test.df2, c.expected.df2) << profile.names[c.variable];
    // The unit and an offset leave the test as it is.
    if (c.variable < 4) {
      EXPECT_NEAR(test.f_ratio, tests[0].f_ratio, 1e-9 * tests[0].f_ratio) << profile.names[c.variable];
    }
  }
  // blank3: three clusters hold values, cluster 3 has no mean.
  EXPECT_EQ(tests[6].df1, 2);
  EXPECT_TRUE(std::isnan(profile.stats.means[2][6]));
  EXPECT_TRUE(std::isnan(profile.stats.deviations[2][6]));
  EXPECT_EQ(tests[6].cluster_with_value[2], 0);
  EXPECT_EQ(tests[6].cluster_with_value[0], profile.stats.sizes[0]);

  EXPECT_TRUE(std::isinf(tests[4].f_ratio));  // k4 separates the clusters perfectly
  EXPECT_EQ(tests[4].p_value, 0.0);
  for (const std::size_t undefined : {5u, 7u, 8u, 9u}) {  // flat, only1, none, outliers_only
    EXPECT_TRUE(std::isnan(tests[undefined].f_ratio)) << profile.names[undefined];
    EXPECT_TRUE(std::isnan(tests[undefined].p_value)) << profile.names[undefined];
  }
  EXPECT_EQ(tests[7].df1, 0);
  EXPECT_EQ(tests[8].with_value, 0);
  EXPECT_EQ(tests[9].with_value, 0);
  EXPECT_TRUE(std::isnan(profile.stats.grand_means[8]));

  // The sentences of the command line.
  const int n = tests[0].with_value;
  const std::vector<std::string> lines = test_summary_lines(profile);
  EXPECT_EQ(lines[4], string_printf("k4: F inf on 3 and %d df, p <.0001.", n - 4));
  EXPECT_EQ(lines[5], string_printf("flat: F - on 3 and %d df, p -.", n - 4));
  EXPECT_EQ(lines[7], string_printf("only1: F - on 0 and %d df, p -.", tests[7].with_value - 1));
  EXPECT_EQ(lines[8], "none: F - on 0 and 0 df, p -.");
  // The overall F over the variables with a defined test: k4's within mean square of 0 leaves it
  // finite, the undefined ones take no part.
  double between = 0.0;
  double within = 0.0;
  for (const std::size_t v : {0u, 1u, 2u, 3u, 4u, 6u}) {
    between += profile.stats.between_mean_squares[v];
    within += profile.stats.within_mean_squares[v];
  }
  EXPECT_NEAR(profile.stats.overall_f, between / within, 1e-9 * between / within);
  EXPECT_EQ(lines.back(), "Overall F " + string_printf("%.2f", between / within) + ".");

  // The printed profile: "-" for a mean that does not exist, inf and - in the F column.
  const std::vector<std::string> table = numeric_test_lines(profile);
  EXPECT_NE(std::find(table.begin(), table.end(),
                      string_printf(" 5                             k4 %5d       0     inf    3 %4d   <.0001", n, n - 4)),
            table.end());
  EXPECT_NE(std::find(table.begin(), table.end(),
                      string_printf(" 6                           flat %5d       0       -    3 %4d        -", n, n - 4)),
            table.end());

  // The tidy table and the record: no mean for cluster 3 on blank3, inf and - as such.
  const std::string tidy = profile_csv(profile);
  EXPECT_NE(tidy.find(string_printf("blank3,numeric,3,%d,0,,,,,,", profile.stats.sizes[2])), std::string::npos) << tidy;
  EXPECT_NE(tidy.find(",inf,3,"), std::string::npos);
  const ProfileRecord back = parse_profile_record(profile_record_text(profile));
  EXPECT_TRUE(std::isinf(back.numeric[4].f_ratio));
  EXPECT_TRUE(std::isnan(back.numeric[5].f_ratio));
  EXPECT_TRUE(std::isnan(back.numeric[6].means[2]));
  EXPECT_EQ(back.numeric[6].n[2], 0);
  EXPECT_EQ(back.overall_f, profile.stats.overall_f);

  // The overall F of one variable does not move with its unit or an offset either.
  const double age_overall =
      profile_on_other_variables(solutions_of(4), request_of(4, {"age"})).stats.overall_f;
  for (const char* scaled : {"age_1e8", "age_small", "age_big"}) {
    const double overall = profile_on_other_variables(solutions_of(4), request_of(4, {scaled})).stats.overall_f;
    EXPECT_NEAR(overall, age_overall, 1e-9 * age_overall) << scaled;
  }
}

TEST_F(ClusprofTest, RefusesWhatCannotBeJoined) {
  struct Case {
    const char* name;
    ProfileRequest request;
    const char* csv;  // replaces other.csv when given
    const char* message;
  };
  const Case cases[] = {
      {"solution not made", request_of(4), nullptr,
       "\"respid.01\" holds the solutions of 2 to 3 clusters, not the solution of 4 clusters."},
      {"no CSV", request_of(2, {"spend"}, "id", "none.csv"), nullptr, "Cannot open \"none.csv\": No such file or directory."},
      {"no respondent column", request_of(2, {"spend"}, "respondent"), nullptr, "No column is named \"respondent\"."},
      {"no variables", request_of(2, {}), nullptr, "Name the variables to profile."},
      {"respondent column profiled", request_of(2, {"id-spend"}), nullptr,
       "The respondent numbers, column \"id\", cannot be profiled."},
      {"respondent twice", request_of(2), "id,spend,visits\n11,1,1\n12,2,2\n11,3,3\n",
       "\"other.csv\": respondent number 11 is on line 2 and again on line 4."},
      {"nobody left", request_of(2), "id,spend,visits\n15,2,2\n19,1,1\n",
       "No respondent of the run is left in a cluster to profile: 7 respondents without a row in the survey file, 1 outlier."},
  };
  for (const Case& c : cases) {
    if (c.csv) write_text("other.csv", c.csv);
    try {
      profile_on_other_variables(solutions_of(2), c.request);
      ADD_FAILURE() << c.name;
    } catch (const AnalysisError& error) {
      EXPECT_STREQ(error.what(), c.message) << c.name;
    }
  }
  std::string wide = "id";
  for (int v = 1; v <= MAX_VARIABLES + 1; ++v) wide += ",v" + std::to_string(v);
  write_text("other.csv", wide + "\n");
  EXPECT_THROW(profile_on_other_variables(solutions_of(2), request_of(2, {"v1-v301"})), AnalysisError);

  write_text("other.csv", OTHER_CSV);
  write_text("respid.01", std::string(RESPID) + "    12  2  2\r\n");
  try {
    profile_on_other_variables(solutions_of(2), request_of(2));
    ADD_FAILURE() << "a respondent twice in the run";
  } catch (const AnalysisError& error) {
    EXPECT_STREQ(error.what(),
                 "\"respid.01\": respondent number 12 is on line 2 and again on line 9, so the join would be ambiguous.");
  }
}

TEST_F(ClusprofTest, JoinSummaryCountsOneInTheSingular) {
  write_text("respid.01", "    11  1  1\r\n");
  const ClusterProfile profile = profile_on_other_variables(solutions_of(2), request_of(2, {"spend"}));
  const std::vector<std::string> lines = join_summary_lines(profile);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "respid.01: 1 respondent, the solution of 2 clusters.");
  EXPECT_EQ(lines[1], "other.csv: 1 variable; respondent numbers in column \"id\".");
  EXPECT_EQ(lines[2], "Profiled: 1 respondent in the 2 clusters.");
}

// The p-value of an F ratio on 1 and 3 degrees of freedom, from the t distribution on 3 degrees
// of freedom in closed form: p = 1 - (2 / pi) (u / (1 + u^2) + atan u), u = sqrt(F / 3).
std::string t3_p_value(double f_ratio) {
  const double u = std::sqrt(f_ratio / 3.0);
  return string_printf("%.4f", 1.0 - 2.0 / M_PI * (u / (1.0 + u * u) + std::atan(u)));
}

TEST_F(ClusprofTest, PrinterFileInTheEngineLayouts) {
  write_control(2, 3);
  append_profile(profile_on_other_variables(solutions_of(2), request_of(2)), 0);
  const std::vector<std::string> printed = printed_lines(read_file("profile.01"));
  const std::vector<std::string> expected = {
      "01 Shoppers",
      "respid.01: 8 respondents, the solution of 2 clusters.",
      "other.csv: 2 variables; respondent numbers in column \"id\".",
      "Profiled: 6 respondents in the 2 clusters.",
      "Outliers of the solution, not profiled: 1.",
      "Left out, without a row in the survey file: 1.",
      "With a missing value, left out of that variable only: 2.",
      "Rows of the survey file for no respondent of the run: 1.",
      "Cluster Means and F Ratios",
      "Number of outliers: 1",
      "Cluster Number                        1     2   --F--",
      "Cluster Size                          3     3    5.44",
      " 1                          spend  15.0  43.3    5.59",
      " 2                         visits   3.3   3.0    0.03",
      "Means as Deviations from Grand Means and F Ratios",
      "Number of outliers: 1",
      "Cluster Number                        1     2   --F--",
      "Cluster Size                          3     3    5.44",
      " 1                          spend -17.0  11.3    5.59",
      " 2                         visits   0.1  -0.2    0.03",
      "Cluster 1 Contains 3 Individuals.",
      "(Variables Sorted by Cluster's Means as Deviations from Grand Means)",
      "                                      Mean     Dev  More Extreme",
      "  2                         visits    3.33    0.13",
      "  1                          spend   15.00  -17.00",
      "Cluster 2 Contains 3 Individuals.",
      "(Variables Sorted by Cluster's Means as Deviations from Grand Means)",
      "                                      Mean     Dev  More Extreme",
      "  1                          spend   43.33   11.33",
      "  2                         visits    3.00   -0.20",
      "Significance of the Numeric Variables",
      "                                      n Missing       F  df1  df2  p-value",
      " 1                          spend     5       1    5.59    1    3   " + t3_p_value(5.5935484),
      "                n in the clusters:     2     3",
      " 2                         visits     5       1    0.03    1    3   " + t3_p_value(0.0272727),
      "                n in the clusters:     3     2",
  };
  ASSERT_EQ(printed.size(), expected.size() + 1);
  EXPECT_EQ(printed[0], expected[0]);
  EXPECT_EQ(printed[1].rfind("Profile of the 2-cluster solution on other variables    ", 0), 0u);
  for (std::size_t i = 1; i < expected.size(); ++i) EXPECT_EQ(printed[i + 1], expected[i]) << i;

  // The next profile goes on from a new page.
  const std::size_t first_size = read_file("profile.01").size();
  append_profile(profile_on_other_variables(solutions_of(2), request_of(3)), 0);
  EXPECT_EQ(read_file("profile.01").substr(first_size, 12), "\f01 Shoppers");
}

// The engine's fixture batch, run 1: its clustering variables written out as a CSV and joined
// with the respondent identification file the engine left give the engine's own profile tables.
TEST_F(ClusprofTest, ReproducesTheEnginesProfileOnItsOwnVariables) {
  const std::string fixture = KORVAN_FIXTURES "/engine_batch/";
  write_text("clusdat.01", read_file(fixture + "clusdat.01"));
  write_text("respid.01", read_file(fixture + "expected/respid.01"));
  write_text("control.00", read_file(fixture + "control.00"));
  DataFile data;
  ASSERT_TRUE(data.open(1));
  DataFileHeader header;
  ASSERT_TRUE(data.read_data_header(header));
  std::string csv = "respondent,Price sensitivity,Brand loyalty\n";
  float values[2];
  std::int32_t respondent = 0;
  while (data.read_respondent(2, values, respondent) == 1) {
    csv += string_printf("%d,%.9g,%.9g\n", respondent, static_cast<double>(values[0]), static_cast<double>(values[1]));
  }
  data.close();
  write_text("survey.csv", csv);

  const std::vector<std::string> engine = printed_lines(read_file(fixture + "expected/clusout.01"));
  RunSolutions solutions = read_run_solutions(1);
  fix_first_clusters(solutions, std::nullopt);
  for (int k = 2; k <= 3; ++k) {
    std::remove("profile.01");
    append_profile(profile_on_other_variables(solutions, {"survey.csv", "respondent", {"2", "3"}, k, {}}), 0);
    const std::vector<std::string> ours = printed_lines(read_file("profile.01"));
    const auto our_start = std::find(ours.begin(), ours.end(), "Cluster Means and F Ratios");
    const auto section = std::find(engine.begin(), engine.end(), string_printf("Number of clusters     = %4d", k));
    const auto engine_start = std::find(section, engine.end(), "Cluster Means and F Ratios");
    ASSERT_NE(our_start, ours.end());
    ASSERT_NE(engine_start, engine.end());
    // Two tables and k sorted lists; then the table of the tests, which the engine does not print.
    const auto our_end = std::find(our_start, ours.end(), "Significance of the Numeric Variables");
    const std::vector<std::string> our_tables(our_start, our_end);
    ASSERT_EQ(our_tables.size(), static_cast<std::size_t>(12 + 5 * k));
    const std::vector<std::string> engine_tables(engine_start, engine_start + static_cast<long>(our_tables.size()));
    EXPECT_EQ(our_tables, engine_tables) << k;
  }
}

class ClusprofFormTest : public ConsoleTest {
 protected:
  ClusprofFormTest() {
    write_text("respid.01", RESPID);
    write_text("other.csv", OTHER_CSV);
    write_control(2, 3);
  }
  int run_form() { return ending_status([] { profile_clusters_form(); }); }
  const ScreenState& wait(std::size_t i) { return keys().log().screens_at_key_waits.at(i); }
  void type(const std::string& text) {
    for (char c : text) keys().press(static_cast<std::uint16_t>(c));
  }
  TempFolder folder_;
};

TEST_F(ClusprofFormTest, FromTheFormThroughTheEngineScreensToThePrinterFile) {
  keys().press(KEY_END);  // run 1, 2 clusters and the only CSV here stand in their fields
  type("spend, visits");
  keys().press(KEY_END);
  // The join, two tables, two cluster screens and the page of F ratios with p-values.
  for (int pause = 0; pause < 6; ++pause) keys().press(' ');
  keys().press(KEY_ESC);  // from the last screen back to the form, and from there to the Main Menu
  keys().press(KEY_ESC);
  EXPECT_EQ(run_form(), 0);
  EXPECT_EQ(trimmed_row(wait(0), 6, 36), "(the solutions of 2 to 3 clusters)");
  EXPECT_EQ(trimmed_row(wait(0), 9, 36), "other.csv");
  EXPECT_EQ(trimmed_row(wait(1), 18, 3), "Name the variables to profile.");
  const ScreenState& join = wait(15);
  EXPECT_EQ(trimmed_row(join, 6, 5), "Profiled: 6 respondents in the 2 clusters.");
  EXPECT_EQ(trimmed_row(join, 9, 5), "With a missing value, left out of that variable only: 2.");
  const ScreenState& means = wait(16);
  EXPECT_EQ(trimmed_row(means, 4, 27), "Cluster Means and F Ratios");
  EXPECT_EQ(trimmed_row(means, 8), " 1                          spend  15.0  43.3    5.59");
  EXPECT_EQ(trimmed_row(wait(17), 9), " 2                         visits   0.1  -0.2    0.03");
  EXPECT_EQ(trimmed_row(wait(18), 0, 22), "Cluster 1 Contains 3 Individuals.");
  EXPECT_EQ(trimmed_row(wait(20), 0), "Significance of the Numeric Variables");
  EXPECT_EQ(trimmed_row(wait(20), 24, 27), "Press any key to continue.");
  EXPECT_EQ(trimmed_row(wait(21), 4, 5), "The profile is appended to profile.01 for the printer.");
  EXPECT_NE(read_file("profile.01").find("Cluster 2 Contains 3 Individuals."), std::string::npos);
}

TEST_F(ClusprofFormTest, TheNextProfileStartsFromTheLastEntriesInThisFolder) {
  write_text("more.csv", "n\n1\n");  // two surveys: none is offered by itself
  keys().press(KEY_ENTER);  // the run and its first solution stand in their fields
  keys().press(KEY_ENTER);
  type("other.csv");
  keys().press(KEY_ENTER);
  type("id");
  keys().press(KEY_ENTER);
  type("spend");
  keys().press(KEY_ENTER);
  type("visits");
  keys().press(KEY_END);
  for (int screen = 0; screen < 6; ++screen) keys().press(' ');
  keys().press(KEY_ESC);
  keys().press(KEY_ESC);
  EXPECT_EQ(run_form(), 0);
  EXPECT_EQ(trimmed_row(wait(0), 9, 3), "Other variables (survey file)  :");
  ASSERT_NE(read_file("profile.01").find("visits: categories by cluster"), std::string::npos);

  const std::size_t before = keys().log().screens_at_key_waits.size();
  keys().press(KEY_ESC);
  EXPECT_EQ(run_form(), 0);
  const ScreenState& again = wait(before);
  EXPECT_EQ(trimmed_row(again, 9, 3), "Other variables (survey file)  : other.csv");
  EXPECT_EQ(trimmed_row(again, 10, 3), "Respondent number column       : id");
  EXPECT_EQ(trimmed_row(again, 11, 3), "Variables to profile           : spend");
  EXPECT_EQ(trimmed_row(again, 12, 3), "Codes profiled as categories   : visits");
}

TEST_F(ClusprofFormTest, RefusalsAreShownAndTheFieldIsOffered) {
  // Through the fields to a respondent column that the CSV lacks; then on to the categories
  // entry and the run number, where X leaves.
  keys().press(KEY_ENTER);
  keys().press(KEY_ENTER);
  keys().press(KEY_ENTER);
  type("respondent");
  keys().press(KEY_ENTER);
  type("spend");
  keys().press(KEY_END);
  keys().press(KEY_ENTER);
  keys().press(KEY_ENTER);
  keys().press(KEY_ENTER);
  keys().press('x');
  EXPECT_EQ(run_form(), 0);
  EXPECT_EQ(trimmed_row(wait(20), 18, 3), "No column is named \"respondent\".");
  EXPECT_EQ(keys().log().beeps, 1);
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

TEST(ProfileColumnEntry, NamesRangesAndPositionsThatFitTheEntry) {
  const std::vector<std::string> names = {"id", "q1", "q2", "q3", "q-4", "", "q6", "q6"};
  const auto set = [](std::initializer_list<int> columns) {
    std::vector<bool> flags(8, false);
    for (int column : columns) flags[static_cast<std::size_t>(column)] = true;
    return flags;
  };
  // Three neighbours and more make a range; two stay two.
  EXPECT_EQ(column_entry_text(names, set({1, 2, 3}), 40), "q1-q3");
  EXPECT_EQ(column_entry_text(names, set({1, 2}), 40), "q1, q2");
  // A name with a dash, an empty name and a name twice are given by position; a range
  // whose end has no usable name is one of positions.
  EXPECT_EQ(column_entry_text(names, set({4, 5, 7}), 40), "5, 6, 8");
  EXPECT_EQ(column_entry_text(names, set({2, 3, 4}), 40), "3-5");
  EXPECT_EQ(column_entry_text(names, set({}), 40), "");
  // Too long by name: by position; too long even so: nothing.
  EXPECT_EQ(column_entry_text(names, set({1, 3}), 6), "q1, q3");
  EXPECT_EQ(column_entry_text(names, set({1, 3, 6}), 8), "2, 4, 7");
  EXPECT_EQ(column_entry_text(names, set({1, 3, 6}), 6), "");
}

TEST_F(ClusprofFormTest, TheListOfColumnsFillsTheEntriesAndMarksCodesAsCategories) {
  // To the variables entry; PGDN lists the columns: id (the respondents), name, spend, visits.
  for (std::uint16_t key : {KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_PGDN}) keys().press(key);
  keys().press(' ');  // the respondent column cannot be chosen
  // SPACE chooses without moving the bar; C marks the column under it as categories.
  for (std::uint16_t key : {KEY_DOWN, KEY_DOWN, std::uint16_t{' '}, KEY_DOWN, std::uint16_t{'c'}, KEY_END}) {
    keys().press(key);
  }
  keys().press(KEY_END);  // profile
  for (int screen = 0; screen < 4; ++screen) keys().press(' ');
  keys().press(KEY_ESC);  // leaves the profile's screens for the form
  keys().press(KEY_ESC);
  EXPECT_EQ(run_form(), 0);
  const ScreenState& list = wait(5);
  EXPECT_EQ(trimmed_row(list, 1, 25), "CHOOSE THE COLUMNS TO PROFILE");
  EXPECT_EQ(trimmed_row(list, 4, 5), "       1  id  (respondent numbers)");
  EXPECT_EQ(trimmed_row(list, 22, 3), "0 chosen, 0 of them as categories." + std::string(25, ' ') + "Columns 1-4 of 4");
  EXPECT_EQ(keys().log().beeps, 1);
  EXPECT_EQ(trimmed_row(wait(9), 6, 5), "[x]    3  spend");
  EXPECT_EQ(wait(9).cells[6][5].attribute, ATTRIBUTE_REVERSE);  // the bar stayed on spend
  const ScreenState& chosen = wait(11);
  EXPECT_EQ(trimmed_row(chosen, 6, 5), "[x]    3  spend");
  EXPECT_EQ(trimmed_row(chosen, 7, 5), "[x]    4  visits  (as categories)");
  const ScreenState& form = wait(12);
  EXPECT_EQ(trimmed_row(form, 11, 3), "Variables to profile           : spend, visits");
  EXPECT_EQ(trimmed_row(form, 12, 3), "Codes profiled as categories   : visits");
  const ScreenState& back = keys().log().screens_at_key_waits.back();
  EXPECT_EQ(trimmed_row(back, 18, 3), "The profile is appended to profile.01 for the printer.");
  const std::string report = read_file("profile.01");
  EXPECT_NE(report.find("visits: categories by cluster"), std::string::npos);
  EXPECT_EQ(report.find("spend: categories by cluster"), std::string::npos);
}

class ProfileColumnKeys : public ConsoleTest {};

TEST_F(ProfileColumnKeys, AllRangesAndCBetweenNumbersAndCategories) {
  const std::vector<std::string> names = {"id", "a", "b", "c", "d", "e"};
  ProfileColumnChoice choice;
  choice.kinds = {ColumnKind::NUMBERS, ColumnKind::NUMBERS, ColumnKind::LABELLED_CODES,
                  ColumnKind::NUMBERS, ColumnKind::TEXT,    ColumnKind::DATE};
  // A all (not the respondents, not the dates), A again none; R on a, R on c: a to c. C on c marks
  // categories, on the labelled b keeps numbers, on the text d beeps.
  for (const std::uint16_t key : {std::uint16_t{'A'}, std::uint16_t{'a'}, KEY_DOWN, std::uint16_t{'R'}, KEY_DOWN,
                                  KEY_DOWN, std::uint16_t{'r'}, std::uint16_t{'C'}, KEY_UP, std::uint16_t{'c'},
                                  KEY_DOWN, KEY_DOWN, std::uint16_t{'c'}, KEY_END}) {
    keys().press(key);
  }
  ASSERT_TRUE(choose_profile_columns("survey.sav", names, {}, 0, choice));
  EXPECT_EQ(choice.profiled, (std::vector<bool>{false, true, true, true, false, false}));
  EXPECT_EQ(choice.categorical, (std::vector<bool>{false, false, false, true, false, false}));
  EXPECT_EQ(choice.numeric, (std::vector<bool>{false, false, true, false, false, false}));
  EXPECT_EQ(keys().log().beeps, 1);
  const auto& waits = keys().log().screens_at_key_waits;
  EXPECT_EQ(trimmed_row(waits[1], 22, 3).substr(0, 34), "4 chosen, 2 of them as categories.");
  EXPECT_EQ(trimmed_row(waits[1], 6, 5), "[x]    3  b  (as categories)");
  EXPECT_EQ(trimmed_row(waits[1], 9, 5), "[ ]    6  e  (dates: not profiled)");
  EXPECT_EQ(trimmed_row(waits[2], 22, 3).substr(0, 34), "0 chosen, 0 of them as categories.");
  EXPECT_EQ(trimmed_row(waits[4], 22, 3).substr(0, 44), "A range from column 2: R on its last column.");
  EXPECT_EQ(trimmed_row(waits[13], 6, 5), "[x]    3  b  (as numbers)");
  EXPECT_EQ(trimmed_row(waits[13], 7, 5), "[x]    4  c  (as categories)");
}

TEST_F(ClusprofFormTest, CWritesTheProfileAsCsvAndRefusesTheFilesItComesFrom) {
  keys().press(KEY_END);  // refused without variables: on to their entry
  type("spend");
  keys().press(KEY_END);
  keys().press(' ');  // the join
  keys().press('C');  // over the means table
  for (int i = 0; i < 20; ++i) keys().press(KEY_DEL);
  type("other.csv");
  keys().press(KEY_ENTER);  // refused: the CSV of other variables
  for (int i = 0; i < 20; ++i) keys().press(KEY_DEL);
  keys().press('-');
  keys().press(KEY_ENTER);  // refused: standard output is the screen
  for (int i = 0; i < 20; ++i) keys().press(KEY_DEL);
  type("table.csv");
  keys().press(KEY_ENTER);
  keys().press(' ');  // back to the means table
  keys().press(KEY_ESC);
  keys().press(KEY_ESC);
  EXPECT_EQ(run_form(), 0);
  const std::vector<ScreenState>& waits = keys().log().screens_at_key_waits;
  const std::size_t csv = 9;
  EXPECT_EQ(trimmed_row(wait(csv), 1, 28), "WRITE THE PROFILE AS CSV");
  EXPECT_EQ(trimmed_row(wait(csv), 6, 3), "CSV file                       : profile.01.csv");
  const std::size_t written = waits.size() - 3;
  EXPECT_EQ(trimmed_row(waits[written], 18, 3).rfind("Wrote table.csv: ", 0), 0u);
  // The means table comes back as it was.
  EXPECT_EQ(screen_text(waits[written + 1]), screen_text(wait(csv - 1)));
  EXPECT_EQ(keys().log().beeps, 3);
  EXPECT_EQ(read_file("other.csv"), OTHER_CSV);
  ClusterProfile profile = profile_on_other_variables(solutions_of(2), request_of(2, {"spend"}));
  EXPECT_EQ(read_file("table.csv"), profile_csv(profile));
}

}  // namespace
}  // namespace korvan
