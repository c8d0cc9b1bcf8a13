// "profile.%02d.json", the last profile clusprof made of a run, for programs (the HTML report):
// the solution, the join's counts, and every numeric and categorical variable with its figures
// and tests. Replaced whole each time clusprof profiles the run.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/batch_digest.h"

namespace korvan {

// Version 2 added each numeric variable's "n" per cluster, infinite ("inf") and undefined (null)
// F ratios, and each chi-square's small expected counts; version 3 the batch the profile was
// made from. Records of versions 1 and 2 are still read.
inline constexpr int PROFILE_RECORD_VERSION = 3;

std::string profile_record_file_name(int run_number);

// A record read back: the figures as written, for programs that draw or compare them.
// Figures that do not exist (the mean of a cluster without values, an undefined F ratio or
// p-value) are NaN; an infinite F ratio is infinity.
struct ProfileRecordNumeric {
  std::string name;
  std::string label;
  std::vector<double> means;  // per cluster
  std::vector<int> n;         // per cluster, its respondents with a value; empty in version 1
  double grand_mean = 0.0;
  double f_ratio = 0.0;
  int df1 = 0;
  int df2 = 0;
  double p_value = 1.0;
  int with_value = 0;
  int missing = 0;
};

struct ProfileRecordCategorical {
  std::string name;
  std::string label;
  std::vector<std::string> categories;
  std::vector<std::vector<int>> counts;  // [category][cluster - 1]
  // Adjusted residuals [category][cluster - 1], chi-square and p-value; none when untested (one
  // category or one cluster with members).
  std::optional<std::vector<std::vector<double>>> residuals;
  std::optional<double> chi_square;
  int df = 0;
  std::optional<double> p_value;
  int missing = 0;
  // The test's cells, those with an expected count under 5 and the smallest expected count.
  int cells = 0;
  int small_expected_cells = 0;
  double minimum_expected = 0.0;
};

// What became of the run's respondents in the join; every one is counted in exactly one of
// without_row, outliers and profiled.
struct JoinCounts {
  int without_row = 0;        // no row of the CSV has the respondent's number
  int outliers = 0;           // in cluster 0 of the solution
  int profiled = 0;           // in a cluster, with a row of the CSV
  int missing = 0;            // of the profiled: a missing value in some variable, left out of it only
  long rows_not_in_run = 0;   // rows of the CSV for no respondent of the run
};

// A weighted profile's own figures, beside the record's others (whose means, percentages and tests
// are then the weighted ones; the sizes and every n stay the respondents'): the weight column, the
// clusters' sums of weights, the effective sample size, and per variable its weighted n or counts
// and, for a categorical one, the Rao-Scott F. Records of unweighted profiles have none.
struct ProfileRecordWeighting {
  std::string column;
  std::vector<double> sizes;  // per cluster, its sum of weights
  double total = 0.0;
  double effective_sample_size = 0.0;
  std::vector<std::vector<double>> numeric_n;                     // [numeric variable][cluster]
  std::vector<std::vector<std::vector<double>>> categorical_counts;  // [categorical][category][cluster]
  struct RaoScott {
    double f = 0.0, df1 = 0.0, df2 = 0.0, p_value = 0.0;  // NaN when untested
  };
  std::vector<RaoScott> rao_scott;  // [categorical variable]
};

struct ProfileRecord {
  int run_number = 0;
  int clusters = 0;
  std::string survey;
  int respondents = 0;
  JoinCounts join;
  std::vector<int> sizes;  // per cluster
  double overall_f = 0.0;
  std::vector<ProfileRecordNumeric> numeric;
  std::vector<ProfileRecordCategorical> categorical;
  // The run's files the profile was made from; none in records of versions 1 and 2, and when
  // the run's record was missing as the profile was made.
  std::optional<RunBatch> batch;
  std::optional<ProfileRecordWeighting> weighting;  // "weighting": a weighted profile only
};

// The record as JSON; the same record gives the same bytes.
std::string profile_record_text(const ProfileRecord& record);

class ProfileRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a record written by profile_record_text; throws ProfileRecordError naming what is wrong.
ProfileRecord parse_profile_record(const std::string& text);
// Reads "profile.%02d.json" of the run from the current folder, or nothing when there is none;
// throws ProfileRecordError naming the file and what is wrong with it.
std::optional<ProfileRecord> read_profile_record(int run_number);

}  // namespace korvan
