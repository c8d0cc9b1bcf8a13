// A run's solutions as its respondent identification file "respid.%02d" holds them: per
// respondent, in data-file order, the respondent number and a cluster in every solution. The
// file does not say how many clusters each solution has; the run's control values or the user do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/run_control.h"
#include "formats/respid_file.h"

namespace korvan {

struct RunSolutions {
  int run_number = 0;
  std::vector<std::int32_t> respondents;           // in data-file order
  std::vector<long> lines;                         // each respondent's line in the file
  std::vector<std::vector<std::int8_t>> clusters;  // [solution][respondent]; 0 is an outlier
  int first_clusters = 0;                          // of solution 0; each next one has one more

  int solution_count() const { return static_cast<int>(clusters.size()); }
  int respondent_count() const { return static_cast<int>(respondents.size()); }
  int clusters_of(int solution) const { return first_clusters + solution; }
  // The solution of k clusters, or -1 when the run made none.
  int solution_with(int k) const;
  // "the solutions of 2 to 6 clusters", "the solution of 3 clusters".
  std::string held() const;
};

// The runs, 1 to MAX_RUNS, whose respondent identification file is in the current folder.
std::vector<int> runs_with_solutions();

// Reads the file; first_clusters stays 0. Throws AnalysisError for a missing or unreadable file,
// one without respondents, a line that is not all whole numbers, a line whose number of solutions
// differs from the first line's, a cluster number outside 0 to 10, more than MAX_RESPONDENTS
// respondents or more solutions than a run can make, and, where control.00 has the run and its
// data file is there, a number of respondents other than the run's N.
RunSolutions read_run_solutions(int run_number);

// Refuses a file that holds a respondent number twice (AnalysisError): a join by respondent
// number would be ambiguous.
void refuse_repeated_respondents(const RunSolutions& solutions);

// The run of that number in "control.00", as the control values editor reads it: of two records
// with one number the later counts, as the later run's file replaced the earlier one's.
std::optional<RunControl> control_run(int run_number);

// The run's min_clusters, when control.00 has the run and it matches the file: as many solutions
// as it asks for (max_clusters - min_clusters + 1) and every cluster number within its solution.
std::optional<int> first_clusters_from_control(const RunSolutions& solutions);

// Why the first solution cannot have `first` clusters (the last would have more than
// MAX_CLUSTERS, or a respondent's cluster number exceeds its solution's); empty when it can.
std::string first_clusters_refusal(const RunSolutions& solutions, int first);

// For the command lines: the number of clusters of the first solution as the user gave it, or
// else the run's from control.00. Throws AnalysisError when the given number does not fit the
// file, or when none is given and control.00 does not settle it.
void fix_first_clusters(RunSolutions& solutions, std::optional<int> given);

}  // namespace korvan
