// clustype's work: the respondents of a run's solution with their answers to the candidate
// questions (the run's clustering variables from its data file, or other numeric columns of the
// survey joined by respondent number), the stepwise selection and the rule, and the two files
// that carry them: typing.NN.json and the workbook typing.NN.xlsx.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/workbook_file.h"
#include "formats/scoring_bundle.h"
#include "formats/typing_record.h"
#include "results/run_solutions.h"
#include "statistics/typing_rule.h"

namespace korvan {

struct TypingRequest {
  int clusters = 0;                     // the solution to type
  std::optional<int> questions;         // the user's number of questions
  std::vector<std::string> candidates;  // survey columns and ranges; none: the clustering variables
  std::string survey_path;              // where candidates come from
  std::string respondent_column;        // a header name or a 1-based position
  int threads = 0;                      // 0: one per processor
};

struct TypingTool {
  TypingRecord record;
  DiscriminantRule rule;
  TypingSelection selection;
  std::vector<std::string> candidate_names;   // every candidate, in its order
  std::vector<std::string> candidate_labels;
};

// Joins, selects and fits. Throws AnalysisError for a solution the run did not make, a data file
// that does not hold the run's respondents, a survey that cannot be read or lacks a column or
// holds text in a candidate, and every refusal of the typing rule (statistics/typing_rule.h).
TypingTool make_typing_tool(const RunSolutions& solutions, const TypingRequest& request);

// The workbook's sheets: "Enter answers", "Many respondents" (with `pasted` rows of answers
// already in it, one per respondent, in the rule's question order; `rows` rows with formulas in
// all), "Rule", "Accuracy", "Confusion" and "How to".
inline constexpr int MANY_RESPONDENTS_ROWS = 2000;
std::vector<WorkbookSheet> typing_workbook_sheets(const TypingRecord& record,
                                                  const std::vector<std::vector<double>>& pasted = {},
                                                  int rows = MANY_RESPONDENTS_ROWS);

// Writes typing.NN.json and typing.NN.xlsx, each whole or not at all. Throws AnalysisError.
void write_typing_files(const TypingTool& tool);
// The same workbook with `pasted` answers in "Many respondents", at `path` (for checking it).
void write_typing_workbook(const TypingRecord& record, const std::string& path,
                           const std::vector<std::vector<double>>& pasted = {});

// The record's rule as a scoring bundle carries it: the questions' names are the columns it reads.
BundleTypingRule bundle_typing_rule(const TypingRecord& record);

// What was done, in lines of at most 76 characters.
std::vector<std::string> typing_summary_lines(const TypingRecord& record);

}  // namespace korvan
