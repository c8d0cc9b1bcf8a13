/*
 * Merges a run's solutions into an SPSS survey and writes the result as a new SPSS file.
 * merge_into_sav checks the output request, tells the survey's format by its first bytes, and
 * reads the survey's respondent numbers and then its full contents. It joins the survey's rows to
 * the run's respondents, appends one variable per solution through survey_with_solutions, and
 * writes the bytes whole. A PrepError from reading or writing is rethrown as AnalysisError, so
 * callers see one kind of error.
 */
#include "analysis/sav_merge.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>

#include "results/analysis_error.h"
#include "output/file_replacement.h"
#include "survey/prep_error.h"
#include "survey/stat_survey_writing.h"

namespace korvan {

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::optional<StatFormat> format_of_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Up to the first 1024 bytes; a shorter or unopenable file leaves fewer, possibly none, after
  // the resize.
  std::string start(1024, '\0');
  file.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  return stat_format_of(path, start);
}

// The survey's own time of change stands as the merged file's time of writing, so that the same
// files give the same bytes.
std::time_t survey_time(const std::string& path) {
  struct stat file {};
  // 0 when stat fails.
  return ::stat(path.c_str(), &file) == 0 ? file.st_mtime : 0;
}

std::string solution_variable_label(int run_number, int clusters) {
  return "KORVAN run " + std::to_string(run_number) + ": " + std::to_string(clusters) + " segments";
}

StatSurvey survey_with_solutions(StatSurvey survey, const RunSolutions& solutions, const SurveyJoin& join) {
  const std::vector<std::string> names = merged_column_names(solutions);
  // Every new name is checked before any variable is appended, so a clash throws before the copy
  // changes.
  for (const std::string& name : names) {
    for (const StatVariable& variable : survey.variables) {
      // SPSS names are the same whatever their case.
      const bool same = name.size() == variable.name.size() &&
                        std::equal(name.begin(), name.end(), variable.name.begin(), [](char a, char b) {
                          // The unsigned char cast keeps tolower defined for bytes above 127.
                          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                        });
      if (same) {
        throw AnalysisError("The survey already has a variable named " + variable.name +
                            "; rename it before merging the solutions, which are appended as " + names.front() +
                            (names.size() == 1 ? "" : " to " + names.back()) + ".");
      }
    }
  }
  for (int s = 0; s < solutions.solution_count(); ++s) {
    const int k = solutions.clusters_of(s);
    StatLabelSet set;
    set.name = "labels_" + names[static_cast<std::size_t>(s)];
    StatValueLabel outlier;
    // For k = 4 the set holds five labels: 0 "Outlier", then "Segment 1" to "Segment 4".
    outlier.key.number = 0;
    outlier.label = "Outlier";
    set.labels.push_back(outlier);
    for (int c = 1; c <= k; ++c) {
      StatValueLabel segment;
      segment.key.number = c;
      segment.label = "Segment " + std::to_string(c);
      set.labels.push_back(segment);
    }
    StatVariable variable;
    variable.name = names[static_cast<std::size_t>(s)];
    variable.label = solution_variable_label(solutions.run_number, k);
    variable.format = "F2.0";
    variable.display_width = 4;
    variable.measure = StatMeasure::NOMINAL;
    variable.alignment = StatAlignment::RIGHT;
    // The index the set is about to take once it is pushed below.
    variable.label_set = static_cast<int>(survey.label_sets.size());
    survey.label_sets.push_back(std::move(set));
    survey.variables.push_back(std::move(variable));
    const auto& members = solutions.clusters[static_cast<std::size_t>(s)];
    StatColumn& column = survey.columns.emplace_back();
    column.numbers.reserve(survey.row_count);
    for (std::size_t r = 0; r < survey.row_count; ++r) {
      // A row past the join's rows, or one joined to no respondent, gets NaN, which the file holds
      // as system-missing.
      const bool clustered = r < join.respondent_of_row.size() && join.respondent_of_row[r];
      column.numbers.push_back(clustered ? members[*join.respondent_of_row[r]]
                                         : std::numeric_limits<double>::quiet_NaN());
    }
  }
  return survey;
}

MergeCounts merge_into_sav(const RunSolutions& solutions, const MergeRequest& request) {
  // The output request is checked before the survey is read.
  refuse_merge_output(solutions, request);
  const std::optional<StatFormat> format = format_of_file(request.survey_path);
  if (format != StatFormat::SAV && format != StatFormat::ZSAV) {
    throw AnalysisError(quoted(request.survey_path) +
                        " is no SPSS system file: a merged .sav file is written from a .sav survey only. Name a "
                        ".csv or .xlsx file for the merged survey.");
  }
  const RespondentTable respondents = survey_respondents(request);
  StatSurvey survey;
  try {
    survey = read_stat_survey(request.survey_path);
  } catch (const PrepError& error) {
    throw AnalysisError(error.what());
  }
  // The respondent numbers and the contents come from two reads of the file, so their row counts
  // must agree.
  if (survey.row_count != respondents.respondent_numbers.size()) {
    throw AnalysisError(quoted(request.survey_path) + " changed while it was read; nothing is written.");
  }
  const SurveyJoin join = join_survey_rows(solutions, respondents.respondent_numbers, request.survey_path);
  std::string bytes;
  try {
    // The survey's own modification time stands as the written time, so the same inputs give the
    // same bytes.
    bytes = sav_file_bytes(survey_with_solutions(std::move(survey), solutions, join), survey_time(request.survey_path));
  } catch (const PrepError& error) {
    throw AnalysisError(error.what());
  }
  if (!replace_file_contents(request.output_path, bytes)) {
    throw AnalysisError("Cannot write " + quoted(request.output_path) + ": " + std::strerror(errno) + ".");
  }
  return join.counts;
}

}  // namespace korvan
