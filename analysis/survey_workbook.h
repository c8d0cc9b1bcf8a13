// A run's solutions merged into the survey as an Excel workbook: the sheet "Respondents" (the
// survey's columns as numbers and texts, then k2 ... k10), a sheet per solution with the profile
// of its clustering variables from the run's record (sizes, means, grand means, F ratios with
// their p-values; and for the survey's columns named as categorical, each category's percentage
// of every cluster with the chi-square test), and the sheet "Which k", every solution side by side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/other_variables.h"
#include "results/run_solutions.h"
#include "results/solution_overview.h"
#include "analysis/survey_merge.h"
#include "analysis/workbook_file.h"
#include "formats/run_record.h"

namespace korvan {

// The sheet "Respondents": the survey's header with k2 ... k10 appended, then its rows as the
// survey reader reads them (a CSV export, or a file of SPSS, Stata or SAS), read again while the
// sheet is written so that only one row is held at a time: a cell that reads as a number (a
// decimal comma in a semicolon file too) is a number, an empty or missing one empty, any other a
// text (a date as "2024-03-01"). `respondents` is the survey's first reading, `join` its rows
// joined with the run; a survey whose rows are not those of that reading is refused as changed.
WorkbookSheet respondents_sheet(const MergeRequest& request, const RespondentTable& respondents,
                                const RunSolutions& solutions, const SurveyJoin& join);
// The solution's sheet, named as its column ("k4"), with the categorical profiles of the survey's
// columns made by clusprof's join for the same solution; with a weighted `overview`, the
// clusters' shares of the weight and the effective sample size, and weighted percentages.
WorkbookSheet solution_sheet(const RunRecord& record, const SectionFigures& section,
                             const std::vector<CategoricalProfile>& categorical = {},
                             const SolutionOverview& overview = {});
// With a weighted overview, a table of every solution's clusters' shares of the weight follows.
WorkbookSheet which_k_sheet(const SolutionOverview& overview);

// The record's figures of each solution, in the solutions' order. Throws AnalysisError when the
// record lacks a solution or its sizes and outliers are not those of the respondent file: the
// two files are of different batches.
std::vector<SectionFigures> record_sections(const RunRecord& record, const RunSolutions& solutions);

// Writes the workbook of a survey read as merge_into_survey reads it; throws as it does, and for
// a run without its record.
MergeCounts merge_into_workbook(const RunSolutions& solutions, const MergeRequest& request);

}  // namespace korvan
