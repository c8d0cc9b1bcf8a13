// A run's solutions merged back into the survey they came from, with one column per solution
// appended, named k2 ... k10 by its number of clusters. A respondent's row gets its cluster in
// each solution (0 for an outlier); a row of a respondent the run did not cluster gets empty
// cells. The merged survey is a CSV export, an Excel workbook or an SPSS file, by the output's
// ending. A CSV export of a CSV survey keeps the survey's bytes as they are (quoting, delimiter,
// columns, rows, line ends, a byte-order mark), and a blank row stays blank; of an SPSS, Stata or
// SAS survey it holds the cells as the survey reader reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "results/run_solutions.h"
#include "survey/respondent_table.h"

namespace korvan {

struct MergeRequest {
  std::string survey_path;
  std::string respondent_column;  // a header name or a 1-based position
  std::string output_path;
  // Columns profiled as categories in a workbook's solution sheets: names, positions or ranges.
  std::vector<std::string> categorical = {};
  // A workbook of a run prepared with respondent weights is weighted unless this is set.
  bool unweighted = false;
};

struct MergeCounts {
  long rows = 0;           // respondents' rows of the survey
  long not_clustered = 0;  // of them, respondents the run did not cluster
  int not_in_survey = 0;   // respondents of the run without a row
};

enum class MergeOutput {
  CSV,       // .csv, .tsv, .txt
  WORKBOOK,  // .xlsx
  SPSS,      // .sav, from an SPSS survey
};

// The kind of merged survey a file name asks for, by its ending (in any case); throws
// AnalysisError for any other ending.
MergeOutput merge_output_of(const std::string& output_path);

// The header names of the appended columns, "k2" ... "k10".
std::vector<std::string> merged_column_names(const RunSolutions& solutions);

// Writes the merged survey whole to the output file, of the kind its ending asks for;
// `solutions` must know its first solution's number of clusters. Throws AnalysisError, writing
// nothing, for an output of no known ending or that is the survey, the run's respid file, a
// folder, a pipe or a device; a survey that cannot be read, lacks the respondent column, or holds
// a respondent number twice or a row without a whole respondent number; a respondent number twice
// in the run's file; and an output that cannot be written.
MergeCounts merge_into_survey(const RunSolutions& solutions, const MergeRequest& request);

// The pieces every kind of merged survey is made from.

// The CSV export with the columns appended.
MergeCounts merge_into_survey_csv(const RunSolutions& solutions, const MergeRequest& request);

// Refuses an output that is no file of its own (see merge_into_survey) and a run's file with a
// respondent number twice.
void refuse_merge_output(const RunSolutions& solutions, const MergeRequest& request);

// The survey's respondent numbers, row by row, as the survey reader reads them from a CSV export.
RespondentTable survey_respondents(const MergeRequest& request);

// Each survey row's respondent in the run: an index into solutions.respondents, or none for a
// respondent the run did not cluster.
struct SurveyJoin {
  std::vector<std::optional<std::size_t>> respondent_of_row;
  MergeCounts counts;
};
// Throws AnalysisError when no row is for a respondent of the run: such a merge would only add
// empty columns.
SurveyJoin join_survey_rows(const RunSolutions& solutions, const std::vector<std::int32_t>& respondent_numbers,
                            const std::string& survey_path);

// What was written, in lines for the command line and the screen.
std::vector<std::string> merge_summary_lines(const RunSolutions& solutions, const MergeRequest& request,
                                             const MergeCounts& counts);

}  // namespace korvan
