// A run's solutions merged into an SPSS survey as an SPSS file: the survey as it was read (every
// variable, label, value label and missing definition), with one numeric variable per solution
// appended, k2 ... k10, labelled "KORVAN run 1: 4 segments" with the value labels "Segment 1" ...
// and 0 "Outlier"; system-missing for a respondent the run did not cluster.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "results/run_solutions.h"
#include "analysis/survey_merge.h"
#include "survey/stat_survey.h"

namespace korvan {

// The statistical format of the file at `path`, by its first bytes or its ending; none for CSV.
std::optional<StatFormat> format_of_file(const std::string& path);

// The survey's own time of change, which stands as a written file's time of writing, so that
// the same files give the same bytes.
std::time_t survey_time(const std::string& path);

// "KORVAN run 1: 4 segments".
std::string solution_variable_label(int run_number, int clusters);

// The survey with the solutions' variables and their value labels appended; `join` joins the
// survey's rows to the run's respondents. Throws AnalysisError when the survey already has a
// variable of one of their names.
StatSurvey survey_with_solutions(StatSurvey survey, const RunSolutions& solutions, const SurveyJoin& join);

// Writes the merged SPSS file whole; throws as merge_into_survey does, and for a survey that is
// no SPSS system file.
MergeCounts merge_into_sav(const RunSolutions& solutions, const MergeRequest& request);

}  // namespace korvan
