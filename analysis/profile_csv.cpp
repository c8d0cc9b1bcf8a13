/*
 * Writes a ClusterProfile as one CSV table; a profile with weighting gets the weighted layout.
 * Both layouts give the numeric variables first, one row per variable and cluster, then the
 * categorical variables, one row per category and cluster, with each variable's test figures
 * repeated on every one of its rows. Cells go through cell for quoting, and values through number
 * or figure, so that a figure that does not exist is left as an empty cell.
 */
#include "analysis/profile_csv.h"

#include <cmath>

#include "output/text_format.h"

namespace korvan {

namespace {

// A cell as RFC 4180 writes it: in quotes, quotes doubled, when it holds a delimiter, a quote or
// a line end.
std::string cell(const std::string& text) {
  // Text without a comma, quote or line end is written bare; a,b becomes "a,b", and He said "hi"
  // becomes "He said ""hi""".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Ten significant digits without trailing zeros: 1/3 gives 0.3333333333, and 2.5 gives 2.5.
std::string number(double value) { return string_printf("%.10g", value); }

// A figure that may not exist (empty) or be infinite ("inf").
std::string figure(double value) {
  if (std::isnan(value)) return {};
  if (std::isinf(value)) return "inf";
  return number(value);
}

}  // namespace

std::string weighted_profile_csv(const ClusterProfile& profile) {
  // Requires profile.weighting to be set; profile_csv calls this only then.
  const ProfileWeighting& weighting = *profile.weighting;
  std::string text =
      "variable,type,cluster,size,weighted_size,n,weighted_n,category,mean,count,weighted_count,percent,test,"
      "statistic,df1,df2,p_value,missing,weighted_by,label\r\n";
  const int k = profile.clusters;
  const std::string weighted_by = cell(weighting.column);
  for (int v = 0; v < profile.variable_count(); ++v) {
    const auto at = static_cast<std::size_t>(v);
    const NumericTest& test = profile.numeric_tests[at];
    for (int c = 0; c < k; ++c) {
      const auto row = static_cast<std::size_t>(c);
      // Fills the category, count, weighted_count and percent columns with empty cells; only
      // categorical rows use them.
      text += cell(profile.names[at]) + ",numeric," + std::to_string(c + 1) + "," +
              std::to_string(profile.stats.sizes[row]) + "," + number(weighting.cluster_weight[row]) + "," +
              std::to_string(test.cluster_with_value[row]) + "," + number(test.cluster_weight[row]) + ",," +
              figure(profile.stats.means[row][at]) + ",,,,wald_f," + figure(test.f_ratio) + "," +
              std::to_string(test.df1) + "," + std::to_string(test.df2) + "," + figure(test.p_value) + "," +
              std::to_string(test.missing) + "," + weighted_by + "," + cell(profile.full_label(v)) + "\r\n";
    }
  }
  for (const CategoricalProfile& categorical : profile.categorical) {
    const auto clusters = static_cast<std::size_t>(k);
    std::vector<int> column_counts(clusters, 0);
    std::vector<double> column_weights(clusters, 0.0);
    // Summing each cluster over the categories gives the cluster's n and weighted n of the
    // respondents who have a value, which serve as the denominators of the percentages.
    for (std::size_t i = 0; i < categorical.categories.size(); ++i) {
      for (std::size_t c = 0; c < clusters; ++c) {
        column_counts[c] += categorical.counts[i][c];
        column_weights[c] += categorical.weighted_counts[i][c];
      }
    }
    const RaoScottTest& test = categorical.rao_scott;
    // A NaN F leaves all five test cells empty. The degrees of freedom are written with number
    // because the Rao-Scott ones need not be whole.
    const std::string tested = std::isnan(test.f) ? std::string(",,,,")
                                                  : "rao_scott_f," + number(test.f) + "," + number(test.df1) + "," +
                                                        number(test.df2) + "," + figure(test.p_value);
    for (std::size_t i = 0; i < categorical.categories.size(); ++i) {
      for (std::size_t c = 0; c < clusters; ++c) {
        const double weight = categorical.weighted_counts[i][c];
        text += cell(categorical.name) + ",categorical," + std::to_string(c + 1) + "," +
                std::to_string(profile.stats.sizes[c]) + "," + number(weighting.cluster_weight[c]) + "," +
                std::to_string(column_counts[c]) + "," + number(column_weights[c]) + "," +
                cell(categorical.categories[i]) + ",," + std::to_string(categorical.counts[i][c]) + "," +
                number(weight) + "," + (column_weights[c] > 0.0 ? number(100.0 * weight / column_weights[c]) : "") +
                "," + tested + "," + std::to_string(categorical.missing) + "," + weighted_by + "," +
                cell(categorical.label_in_full()) + "\r\n";
      }
    }
  }
  return text;
}

std::string profile_csv(const ClusterProfile& profile) {
  if (profile.weighting) return weighted_profile_csv(profile);
  std::string text =
      "variable,type,cluster,size,n,category,mean,count,percent,residual,statistic,df1,df2,p_value,missing,"
      "small_expected_cells,small_expected_percent,minimum_expected,label\r\n";
  const int k = profile.clusters;
  for (int v = 0; v < profile.variable_count(); ++v) {
    const auto at = static_cast<std::size_t>(v);
    const NumericTest& test = profile.numeric_tests[at];
    for (int c = 0; c < k; ++c) {
      const auto row = static_cast<std::size_t>(c);
      text += cell(profile.names[at]) + ",numeric," + std::to_string(c + 1) + "," +
              std::to_string(profile.stats.sizes[row]) + "," + std::to_string(test.cluster_with_value[row]) + ",," +
              figure(profile.stats.means[row][at]) + ",,,," + figure(test.f_ratio) + "," + std::to_string(test.df1) +
              "," + std::to_string(test.df2) + "," + figure(test.p_value) + "," + std::to_string(test.missing) +
              ",,,," + cell(profile.full_label(v)) + "\r\n";
    }
  }
  for (const CategoricalProfile& categorical : profile.categorical) {
    // The cluster's respondents with a value on this variable: the percentages' denominators.
    std::vector<int> column_totals(static_cast<std::size_t>(k), 0);
    for (const auto& counts : categorical.counts) {
      for (std::size_t c = 0; c < column_totals.size(); ++c) column_totals[c] += counts[c];
    }
    const ChiSquareTest& test = categorical.test;
    // A test with no degrees of freedom leaves its statistic, p-value, residuals and the
    // small-expected figures empty.
    const bool tested = test.degrees_of_freedom > 0;
    const std::string small_expected =
        tested ? std::to_string(test.small_expected_cells) + "," + number(100.0 * test.small_expected_cells / test.cells) +
                     "," + number(test.minimum_expected)
               : std::string(",,");
    for (std::size_t i = 0; i < categorical.categories.size(); ++i) {
      for (std::size_t c = 0; c < column_totals.size(); ++c) {
        const int count = categorical.counts[i][c];
        text += cell(categorical.name) + ",categorical," + std::to_string(c + 1) + "," +
                std::to_string(profile.stats.sizes[c]) + "," + std::to_string(column_totals[c]) + "," +
                cell(categorical.categories[i]) + ",," + std::to_string(count) + "," +
                (column_totals[c] > 0 ? number(100.0 * count / column_totals[c]) : std::string()) + "," +
                (tested && column_totals[c] > 0 ? number(test.residuals[i][c]) : std::string()) + "," +
                (tested ? number(test.statistic) + "," + std::to_string(test.degrees_of_freedom) + ",," +
                              number(test.p_value)
                        : std::string(",,,")) +
                "," + std::to_string(categorical.missing) + "," + small_expected + "," +
                cell(categorical.label_in_full()) + "\r\n";
      }
    }
  }
  return text;
}

}  // namespace korvan
