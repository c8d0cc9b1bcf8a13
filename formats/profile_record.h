// "profile.%02d.json", the last profile clusprof made of a run, for programs (the HTML report):
// the solution, the join's counts, and every numeric and categorical variable with its figures
// and tests. Replaced whole each time clusprof profiles the run.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>


namespace korvan {

inline constexpr int PROFILE_RECORD_VERSION = 1;

std::string profile_record_file_name(int run_number);

// A record read back: the figures as written, for programs that draw or compare them.
struct ProfileRecordNumeric {
  std::string name;
  std::string label;
  std::vector<double> means;  // per cluster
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
