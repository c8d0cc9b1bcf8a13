// clusprof's statistics: a run's solution joined by respondent number with other variables of the
// survey, read from a CSV export, and profiled as the engine profiles a solution on its clustering
// variables: cluster sizes, means, grand means and one-way F ratios.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "statistics/profile_tests.h"
#include "statistics/weighted_tests.h"
#include "results/run_solutions.h"
#include "engine/core/profile_statistics.h"
#include "formats/labels_file.h"
#include "formats/profile_record.h"
#include "formats/batch_digest.h"

namespace korvan {

struct ProfileRequest {
  std::string csv_path;
  std::string respondent_column;       // a header name or a 1-based position
  std::vector<std::string> variables;  // names, positions or ranges of them
  int clusters = 0;                    // the solution's number of clusters
  // Columns profiled as categories even where they hold numbers (codes); a column that holds
  // text is categorical anyway. They may be named among the variables or only here.
  std::vector<std::string> categorical;
  bool labels_from_names = false;  // labels from the names even where the file has variable labels
  // Columns profiled as numbers although the file's word (value labels on every observed code, or
  // the measure nominal) makes them categories; they may be named among the variables or only here.
  std::vector<std::string> numeric{};
  // The respondent weights of a run prepared with them are left aside: the sample's own figures.
  bool unweighted = false;
};

// A numeric variable's test: its one-way F ratio on the profiled respondents who have a value, in
// the g clusters that hold values (df1 g - 1, df2 n - g). The F ratio is infinite or undefined
// (NaN) as statistics/f_ratio.h decides, and so is its p-value then 0 or undefined.
struct NumericTest {
  int with_value = 0;                   // n
  int missing = 0;
  std::vector<int> cluster_with_value;  // per cluster, its respondents with a value
  double f_ratio = 0.0;
  int df1 = 0;
  int df2 = 0;
  double p_value = 1.0;
  // Weighted: the clusters' sums of weights of the respondents with a value (the F ratio, its
  // degrees of freedom and p-value are then the design-based Wald F's, on (g - 1, n - 1)).
  std::vector<double> cluster_weight;
};

// A categorical variable: how the profiled respondents of each cluster fall into its categories.
struct CategoricalProfile {
  std::string name;
  std::string label;       // as the engine keeps labels, for the screens and profile.NN
  std::string full_label;  // in full, for the CSV and JSON; empty means `label`
  // Codes in rising order (a labelled code shown by its value label), else texts in byte order.
  std::vector<std::string> categories;
  std::vector<std::vector<int>> counts;  // [category][cluster - 1]
  int missing = 0;                       // profiled respondents without a value
  ChiSquareTest test;
  const std::string& label_in_full() const { return full_label.empty() ? label : full_label; }
  // Weighted: the weighted counts [category][cluster - 1] and the Rao-Scott test in its F form.
  std::vector<std::vector<double>> weighted_counts;
  RaoScottTest rao_scott;
};

// The weights a profile is made with: the run's weight column, the profiled respondents' sums of
// weights per cluster and over all, and Kish's effective sample size of the profiled.
struct ProfileWeighting {
  std::string column;
  std::vector<double> cluster_weight;  // [cluster - 1]
  double total_weight = 0.0;
  double effective_sample_size = 0.0;
};

struct ClusterProfile {
  int run_number = 0;
  int clusters = 0;
  int respondents = 0;  // of the run
  std::string csv_path;
  std::string respondent_title;    // the respondent column, as messages name it
  std::vector<std::string> names;  // the numeric variables' header names
  LabelTable labels{};             // made from the names, as the engine keeps labels
  // The numeric variables' labels in full, for the CSV and JSON (the screens and profile.NN keep
  // the engine's width); where a variable has none here, its entry of `labels` serves.
  std::vector<std::string> full_labels;
  // Sizes, means, grand means, F ratios of the numeric variables; the mean and deviation of a
  // cluster without values on a variable, and the grand mean of a variable without any, are NaN.
  ProfileStatistics stats;
  std::vector<NumericTest> numeric_tests;  // one per numeric variable
  std::vector<CategoricalProfile> categorical;
  JoinCounts counts;
  // The run's files in the folder as the profile was made: the report uses a profile only with
  // the batch it was made from.
  std::optional<RunBatch> batch;
  // Where the run has respondent weights and they are used: means, counts, percentages and tests
  // are weighted; sizes and every n stay the respondents'.
  std::optional<ProfileWeighting> weighting;
  int variable_count() const { return static_cast<int>(names.size()); }
  // Numeric variable v's label in full, as the CSV and JSON give it.
  const std::string& full_label(int v) const {
    const auto at = static_cast<std::size_t>(v);
    return at < full_labels.size() ? full_labels[at] : labels[at];
  }
};

// Joins and profiles; `solutions` must know its first solution's number of clusters. A variable is
// profiled as categories when it holds text, is named as categorical, or by the file's word: its
// measure is nominal, or value labels cover every value it holds (whatever its measure says;
// labels only on missing codes or on a scale's ends leave it numeric). A missing
// value (an empty cell, NA) leaves the respondent out of that variable only; a variable without
// any value is profiled with n 0. Throws AnalysisError for a solution the run did not make, a CSV
// that cannot be read or lacks a column named, a respondent number twice in the CSV or in the
// run's file, more variables than MAX_VARIABLES, and a join that leaves nobody in a cluster.
ClusterProfile profile_on_other_variables(const RunSolutions& solutions, const ProfileRequest& request);

// How the survey file itself has a column profiled, as the profile decides it from every row.
enum class ColumnKind {
  NUMBERS,         // means and an F ratio
  LABELLED_CODES,  // numbers with value labels on every value held: categories (--numeric keeps numbers)
  NOMINAL,         // numbers measured as nominal: categories (--numeric keeps numbers)
  TEXT,            // categories, always
  DATE,            // not profiled
};
// One kind per column of the survey file; throws AnalysisError where the file cannot be read.
std::vector<ColumnKind> column_kinds(const std::string& path);
inline bool categorical_kind(ColumnKind kind) {
  return kind == ColumnKind::LABELLED_CODES || kind == ColumnKind::NOMINAL || kind == ColumnKind::TEXT;
}

// What the join did, a sentence a line (file names cut short; a long column name may make one
// wider than the screen).
std::vector<std::string> join_summary_lines(const ClusterProfile& profile);

// "Weighted by COL." and the weighted, unweighted and effective n of the profiled respondents, for
// every output of a weighted profile.
std::vector<std::string> weighting_lines(const ProfileWeighting& weighting, int respondents);

}  // namespace korvan
