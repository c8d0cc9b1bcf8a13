/*
 * Drives clustab's command line, which does one job on run NN: the side-by-side overview of its
 * solutions (shown and appended to whichk.NN, or written as CSV), the respondent identification
 * file as CSV, the solutions merged into a survey file, or cross-tabulations shown and appended to
 * tabs.NN. The parser's needs and excludes keep the options of different jobs apart, and the order
 * of the checks after parsing picks the job among those still allowed. The overview reads the
 * run's record; the other jobs read respid.NN through read_run_solutions, and --first-clusters may
 * fix the first solution's cluster count before any of them uses it.
 */
#include "analysis/clustab_command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <ctime>
#include <map>
#include <optional>

#include "results/analysis_error.h"
#include "results/analysis_report.h"
#include "analysis/cross_tabulation.h"
#include "results/solution_overview.h"
#include "results/text_output.h"
#include "analysis/solutions_csv.h"
#include "analysis/survey_merge.h"
#include "analysis/tabulation_report.h"
#include "formats/engine_limits.h"
#include "cli/checked_output.h"
#include "cli/command_line.h"

namespace korvan {

namespace {

// The solution of k clusters, or a refusal that says which the run holds.
int solution_of(const RunSolutions& solutions, int k) {
  // solution_with gives a negative index when no solution of the run has k clusters; the refusal
  // names the file and what it holds, e.g. "... not the solution of 7 clusters."
  const int solution = solutions.solution_with(k);
  if (solution < 0) {
    throw AnalysisError("\"" + respid_file_name(solutions.run_number) + "\" holds " + solutions.held() +
                        ", not the solution of " + std::to_string(k) + " clusters.");
  }
  return solution;
}

// The pair asked for, or else each solution against the next, as the engine tabulates them.
std::vector<Tabulation> tabulations_of(const RunSolutions& solutions, std::optional<int> rows, std::optional<int> columns) {
  // --rows and --columns need each other at parse time, so when rows is set columns is too; the
  // pair gives a single table.
  if (rows) return {cross_tabulate(solutions, solution_of(solutions, *rows), solution_of(solutions, *columns))};
  // Without a pair, each solution index s is tabulated against s + 1: a run of three solutions
  // gives the pairs 0 with 1 and 1 with 2.
  require_two_solutions(solutions);
  std::vector<Tabulation> tabulations;
  for (int s = 0; s + 1 < solutions.solution_count(); ++s) tabulations.push_back(cross_tabulate(solutions, s, s + 1));
  return tabulations;
}

}  // namespace

// Returns a status of parse_arguments at once (help or a parse error), the refused status for a
// failure of the chosen job, and 0 when it is done.
int run_clustab_command_line(int argc, char** argv) {
  CLI::App app{"Tabulates two solutions of run NN against each other, from the respondent identification file\n"
               "respid.NN in the current folder: the tables go to standard output and are appended to tabs.NN.\n"
               "Started without arguments, clustab shows its form on the terminal.",
               "clustab"};
  app.footer(
      "The file does not say how many clusters each solution has: they are those of run NN in\n"
      "control.00 when it matches the file; otherwise give --first-clusters. Without --rows and\n"
      "--columns, each solution is tabulated against the next. --merge appends the columns k2 ... k10\n"
      "to the survey's rows: 0 for an outlier, empty for a respondent the run did not cluster. The\n"
      "--out file's ending chooses what is written: .csv (.tsv, .txt) keeps every byte of a CSV\n"
      "survey; .xlsx is an Excel workbook of the respondents, a profile sheet per solution and the\n"
      "which-k table; .sav, from an SPSS survey, keeps its labels and missing values and labels\n"
      "the segments.");
  std::string run_text;
  std::optional<int> rows;
  std::optional<int> columns;
  std::optional<int> first_clusters;
  // Filled by --view, each comma-separated name mapped through view_choices ignoring case; left
  // empty, it becomes counts after parsing.
  std::vector<TableView> views;
  std::string csv_path;
  add_run_option(app, run_text);
  auto* rows_option = app.add_option("--rows", rows, "The solution whose clusters are the rows, by its number of clusters")
                          ->type_name("K")
                          ->check(CLI::Range(2, MAX_CLUSTERS));
  auto* columns_option =
      app.add_option("--columns", columns, "The solution whose clusters are the columns")->type_name("K")->check(CLI::Range(2, MAX_CLUSTERS));
  // The two solutions of a pair are given together or not at all.
  rows_option->needs(columns_option);
  columns_option->needs(rows_option);
  const std::map<std::string, TableView> view_choices{
      {"counts", TableView::COUNTS}, {"row", TableView::ROW_PERCENT}, {"column", TableView::COLUMN_PERCENT}};
  auto* view_option = app.add_option("--view", views, "What the tables show: counts (the default), row or column\n"
                                                      "percentages, or several, separated by commas")
                          ->delimiter(',')
                          ->transform(CLI::CheckedTransformer(view_choices, CLI::ignore_case))
                          ->type_name("counts|row|column");
  app.add_option("--first-clusters", first_clusters, "The number of clusters of the file's first solution")
      ->type_name("K")
      ->check(CLI::Range(2, MAX_CLUSTERS));
  // --csv, --solutions and --solutions-csv each exclude the pair and --view, since none of them
  // shows a tabulation.
  app.add_option("--csv", csv_path,
                 "Write the respondent identification file as CSV to FILE (- for standard output) instead:\n"
                 "a header row respondent,k2,k3,... and one row per respondent")
      ->type_name("FILE")
      ->excludes(rows_option)
      ->excludes(columns_option)
      ->excludes(view_option);
  bool overview = false;
  std::string overview_csv_path;
  auto* overview_option =
      app.add_flag("--solutions", overview,
                   "Show every solution of the run side by side instead, from its record solutions.NN.json:\n"
                   "reproducibility, agreement, overall F, variance explained, the smallest cluster and the\n"
                   "outliers, with a text chart; appended to whichk.NN")
          ->excludes(rows_option)
          ->excludes(columns_option)
          ->excludes(view_option);
  bool unweighted = false;
  app.add_flag("--unweighted", unweighted,
               "Leave the run's respondent weights aside: a run prepared with --weight COL gives each\n"
               "cluster's share of the weight with --solutions, and a weighted .xlsx --merge, otherwise");
  // --solutions-csv also excludes --solutions: the CSV replaces the shown table rather than adding
  // to it.
  app.add_option("--solutions-csv", overview_csv_path, "Write that table as CSV to FILE (- for standard output)")
      ->type_name("FILE")
      ->excludes(rows_option)
      ->excludes(columns_option)
      ->excludes(view_option)
      ->excludes(overview_option);
  // The merge request takes the survey, output, respondent column and categorical list straight
  // from their options; --unweighted is copied in only when the merge runs.
  MergeRequest merge;
  auto* merge_option =
      app.add_option("--merge", merge.survey_path,
                     "Merge the solutions into the survey file SURVEY (a CSV export, or an SPSS, Stata or\n"
                     "SAS file) instead: writes it to --out with one column per solution appended")
          ->type_name("SURVEY")
          ->excludes(rows_option)
          ->excludes(columns_option)
          ->excludes(view_option)
          ->excludes("--csv")
          ->excludes(overview_option);
  auto* out_option =
      app.add_option("--out", merge.output_path, "The merged survey's file, replaced whole: .csv, .xlsx or .sav")
          ->type_name("FILE");
  auto* respondent_option =
      app.add_option("-i,--respondent", merge.respondent_column, "The survey's column of respondent numbers, by name or position")
          ->type_name("COLUMN");
  auto* categorical_option =
      app.add_option("--categorical", merge.categorical,
                     "Columns of the survey profiled as categories in each solution's sheet of a .xlsx --out:\n"
                     "per category its percentage of every cluster, with the chi-square test")
          ->delimiter(',')
          ->type_name("LIST");
  categorical_option->needs(merge_option);
  // --merge needs --out and --respondent, and each of --out, --respondent and --categorical needs
  // --merge, so the merge's options are only used together.
  merge_option->needs(out_option)->needs(respondent_option);
  out_option->needs(merge_option);
  respondent_option->needs(merge_option);
  if (const std::optional<int> status = parse_arguments(app, argc, argv)) return *status;
  if (views.empty()) views.push_back(TableView::COUNTS);

  // The overview jobs are checked first and read the run's record rather than respid.NN; with
  // --solutions-csv only the CSV is written, and nothing is appended to whichk.NN.
  if (overview || !overview_csv_path.empty()) {
    try {
      const int run_number = *run_number_of(run_text);
      const SolutionOverview table =
          weighted_solution_overview(read_run_record(run_number), unweighted, validity_record_if_any(run_number));
      if (!overview_csv_path.empty()) {
        write_text_output(overview_csv_path, overview_csv(table), {run_record_file_name(table.run_number)});
        return 0;
      }
      for (const std::string& line : overview_table_lines(table)) print_output(line + "\n");
      print_output("\n");
      for (const std::string& line : overview_chart_lines(table)) print_output(line + "\n");
      // The weighted shares are shown only when the table names a weight column.
      if (!table.weighted_by.empty()) {
        print_output("\n");
        for (const std::string& line : weighted_share_lines(table)) print_output(line + "\n");
      }
      print_output("\n");
      for (const std::string& line : overview_evidence_lines(table)) print_output(line + "\n");
      // A blank line is printed before the elbow lines only when there are any.
      const std::vector<std::string> elbow = overview_elbow_lines(table);
      if (!elbow.empty()) print_output("\n");
      for (const std::string& line : elbow) print_output(line + "\n");
      // The overview is appended to whichk.NN with the current time only after every part of it
      // has been printed.
      append_overview(table, std::time(nullptr));
      print_output("\nAppended to " + which_k_file_name(table.run_number) + ".\n");
    } catch (const std::runtime_error& error) {
      return refused("clustab", error);
    }
    return 0;
  }

  try {
    RunSolutions solutions = read_run_solutions(*run_number_of(run_text));
    // Applied before the CSV export, the merge and the tables, so all of them see the same cluster
    // counts.
    fix_first_clusters(solutions, first_clusters);
    // The order is --csv, then --merge, then the tables; parse-time excludes keep --csv and
    // --merge apart.
    if (!csv_path.empty()) {
      export_solutions_csv(solutions, csv_path);
      return 0;
    }
    // count() tells whether --merge was given on the command line.
    if (merge_option->count() > 0) {
      merge.unweighted = unweighted;
      const MergeCounts counts = merge_into_survey(solutions, merge);
      for (const std::string& line : merge_summary_lines(solutions, merge, counts)) print_output(line + "\n");
      return 0;
    }
    // Each table is printed once per chosen view, in the order given to --view; all of them are
    // then appended to tabs.NN with the same views.
    const std::vector<Tabulation> tabulations = tabulations_of(solutions, rows, columns);
    for (const Tabulation& tabulation : tabulations) {
      for (const TableView view : views) print_output(tabulation_text(tabulation, view, false));
    }
    append_tabulations(solutions, tabulations, views, std::time(nullptr));
    print_output("\nAppended to " + tabs_file_name(solutions.run_number) + ".\n");
  } catch (const AnalysisError& error) {
    return refused("clustab", error);
  }
  return 0;
}

}  // namespace korvan
