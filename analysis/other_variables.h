// clusprof's statistics: a run's solution joined by respondent number with other variables of the
// survey, read from a CSV export, and profiled as the engine profiles a solution on its clustering
// variables: cluster sizes, means, grand means and one-way F ratios.
#pragma once

#include <string>
#include <vector>

#include "analysis/run_solutions.h"
#include "engine/cluster_profile.h"
#include "engine/labels_file.h"

namespace korvan {

struct ProfileRequest {
  std::string csv_path;
  std::string respondent_column;       // a header name or a 1-based position
  std::vector<std::string> variables;  // names, positions or ranges of them
  int clusters = 0;                    // the solution's number of clusters
};

// What became of the run's respondents in the join; every one is counted in exactly one of
// without_row, missing, outliers and profiled.
struct JoinCounts {
  int without_row = 0;        // no row of the CSV has the respondent's number
  int missing = 0;            // left out: a missing value among the chosen variables
  int outliers = 0;           // in cluster 0 of the solution
  int profiled = 0;           // in a cluster, every value present
  long rows_not_in_run = 0;   // rows of the CSV for no respondent of the run
};

struct ClusterProfile {
  int run_number = 0;
  int clusters = 0;
  int respondents = 0;  // of the run
  std::string csv_path;
  std::string respondent_title;    // the respondent column, as messages name it
  std::vector<std::string> names;  // the variables' header names
  LabelTable labels{};             // made from the names, as the engine keeps labels
  ProfileStatistics stats;         // sizes, means, grand means, F ratios
  JoinCounts counts;
  int variable_count() const { return static_cast<int>(names.size()); }
};

// Joins and profiles; `solutions` must know its first solution's number of clusters. Throws
// AnalysisError for a solution the run did not make, a CSV that cannot be read or lacks a column
// named, a respondent number twice in the CSV or in the run's file, a variable without any number
// in the CSV, more variables than MAX_VARIABLES, and a join that leaves nobody in a cluster.
ClusterProfile profile_on_other_variables(const RunSolutions& solutions, const ProfileRequest& request);

// What the join did, in lines of at most 72 characters (file names cut short).
std::vector<std::string> join_summary_lines(const ClusterProfile& profile);

}  // namespace korvan
