// A run's solutions merged back into the survey export they came from: the export's bytes as
// they are (quoting, delimiter, columns, rows, line ends, a byte-order mark), with one column per
// solution appended, named k2 ... k10 by its number of clusters. A respondent's row gets its
// cluster in each solution (0 for an outlier); a row of a respondent the run did not cluster gets
// empty cells, and a blank row stays blank.
#pragma once

#include <string>
#include <vector>

#include "analysis/run_solutions.h"

namespace korvan {

struct MergeRequest {
  std::string survey_path;
  std::string respondent_column;  // a header name or a 1-based position
  std::string output_path;
};

struct MergeCounts {
  long rows = 0;           // respondents' rows of the survey
  long not_clustered = 0;  // of them, respondents the run did not cluster
  int not_in_survey = 0;   // respondents of the run without a row
};

// The header names of the appended columns, "k2" ... "k10".
std::vector<std::string> merged_column_names(const RunSolutions& solutions);

// Writes the merged survey whole to the output file; `solutions` must know its first solution's
// number of clusters. Throws AnalysisError, writing nothing, for an output that is the survey,
// the run's respid file, a folder, a pipe or a device; a survey that cannot be read as CSV, lacks
// the respondent column, or holds a respondent number twice or a row without a whole respondent
// number; a respondent number twice in the run's file; and an output that cannot be written.
MergeCounts merge_into_survey(const RunSolutions& solutions, const MergeRequest& request);

// What was written, in lines for the command line and the screen.
std::vector<std::string> merge_summary_lines(const RunSolutions& solutions, const MergeRequest& request,
                                             const MergeCounts& counts);

}  // namespace korvan
