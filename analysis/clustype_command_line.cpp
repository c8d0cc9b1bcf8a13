/*
 * Turns clustype's arguments into a typing request, builds the typing tool for one solution of a
 * run, writes its files and prints either a summary or the rule as SQL. Options are parsed first
 * and then checked against each other. Then the run's solutions are read, the first solution's
 * size is applied if given, the tool is made and its files are written before anything is printed.
 * Every AnalysisError, including one made from an SQL text error, ends in refused.
 */
#include "analysis/clustype_command_line.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <optional>

#include "analysis/scoring_sql.h"
#include "analysis/typing_tool.h"
#include "cli/checked_output.h"
#include "cli/command_line.h"
#include "formats/sql_text.h"
#include "results/analysis_error.h"
#include "statistics/typing_rule.h"

namespace korvan {

// Returns 0 on success, the status parse_arguments gives when parsing ends the run,
// COMMAND_USAGE_ERROR for option combinations the parser does not check, and refused's status for
// a refused analysis.
int run_clustype_command_line(int argc, char** argv) {
  CLI::App app{"Makes the typing tool of a solution of run NN: the few questions that best tell its segments\n"
               "apart and Fisher's linear discriminant on them, which gives a new respondent a segment from\n"
               "their answers alone. Questions are added one at a time, each time the one that types the\n"
               "most respondents right in a 10-fold cross-validation. Writes typing.NN.json and the workbook\n"
               "typing.NN.xlsx in the current folder. Started without arguments, clustype shows its form.",
               "clustype"};
  app.footer(
      "The candidates are the run's clustering variables, as its data file clusdat.NN holds them,\n"
      "unless --candidates names numeric columns of a survey file (--survey, --respondent), joined\n"
      "by respondent number. Outliers of the solution are left out, and so is a respondent without\n"
      "an answer from each step that needs it (counted). The number of questions is the fewest whose\n"
      "accuracy is within one point of the best, unless --questions gives it.\n"
      "With --sql, the rule is printed as one SQL SELECT of the respondent column and the segment\n"
      "for every row of --table, instead of the summary. Where the run's preparation is on record,\n"
      "the questions are the survey's columns and the rule takes their own answers; otherwise they\n"
      "are v1, v2, ... on the scale of the run's data file.");
  std::string run_text;
  TypingRequest request;
  std::optional<int> questions;
  std::optional<int> first_clusters;
  add_run_option(app, run_text);
  app.add_option("-k,--clusters", request.clusters, "The solution to type, by its number of clusters")
      ->required()
      ->type_name("K")
      ->check(CLI::Range(2, MAX_CLUSTERS));
  app.add_option("-q,--questions", questions,
                 "The number of questions of the tool (default: the fewest within one point of the best of 1\n"
                 "to " + std::to_string(DEFAULT_TYPING_QUESTIONS) + ")")
      ->type_name("M")
      ->check(CLI::Range(1, MAX_VARIABLES));
  CLI::Option* candidates =
      app.add_option("--candidates", request.candidates,
                     "Numeric columns of the survey file to choose from: names, positions and ranges, separated\n"
                     "by commas")
          ->delimiter(',')
          ->type_name("LIST");
  CLI::Option* survey = app.add_option("--survey", request.survey_path, "The survey file of the candidates")
                            ->type_name("SURVEY_FILE");
  CLI::Option* respondent =
      app.add_option("-i,--respondent", request.respondent_column, "The column of respondent numbers of the survey file, and of the SQL's table")
          ->type_name("COLUMN");
  // A candidates list goes with the survey whose columns it names and the respondent column to
  // join by, and a survey goes only with candidates; --respondent alone is checked after parsing.
  candidates->needs(survey)->needs(respondent);
  survey->needs(candidates);
  app.add_option("--threads", request.threads, "Threads that share the candidates of a step (default: one per processor)")
      ->type_name("N")
      ->check(CLI::Range(1, 256));
  app.add_option("--first-clusters", first_clusters, "The number of clusters of the run's first solution")
      ->type_name("K")
      ->check(CLI::Range(2, MAX_CLUSTERS));
  // --table and --dialect need --sql, but --sql's own needs are checked after parsing, since
  // --respondent is shared with --candidates.
  bool sql = false;
  std::string table;
  std::string dialect_text = "standard";
  CLI::Option* sql_flag = app.add_flag("--sql", sql, "Print the rule as one SQL SELECT statement instead of the summary");
  app.add_option("--table", table, "The table the SQL reads")->type_name("NAME")->needs(sql_flag);
  app.add_option("--dialect", dialect_text, "The SQL's dialect: standard (the default), postgresql or sqlite")
      ->check(CLI::IsMember({"standard", "postgresql", "sqlite"}, CLI::ignore_case).description(""))
      ->type_name("standard|postgresql|sqlite")
      ->needs(sql_flag);
  if (const std::optional<int> status = parse_arguments(app, argc, argv)) return *status;
  // Lower-casing lets the comparisons below pick the dialect whatever case was typed, since the
  // check accepts any case.
  for (char& c : dialect_text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // --respondent names the column of respondent numbers of the survey of the candidates, and of
  // the table the SQL reads.
  const auto usage = [](const char* why) {
    std::fprintf(stderr, "clustype: %s\nRun with --help for more information.\n", why);
    return COMMAND_USAGE_ERROR;
  };
  // For example, --sql --table answers without -i is refused here with COMMAND_USAGE_ERROR before
  // any file is read.
  if (sql && (table.empty() || request.respondent_column.empty())) return usage("--sql needs --table and --respondent");
  // Without --sql or --candidates a respondent column would be used by nothing, so it is refused
  // rather than ignored.
  if (!sql && request.candidates.empty() && !request.respondent_column.empty()) {
    return usage("--respondent goes with --candidates or --sql");
  }
  // An empty value leaves the count to the tool: the fewest questions within one point of the best
  // accuracy.
  request.questions = questions;
  try {
    RunSolutions solutions = read_run_solutions(*run_number_of(run_text));
    // --first-clusters is applied to the solutions before the tool is made; when it is absent the
    // optional is passed empty.
    fix_first_clusters(solutions, first_clusters);
    const TypingTool tool = make_typing_tool(solutions, request);
    // The files are written before any output, so --sql still leaves typing.NN.json and
    // typing.NN.xlsx behind.
    write_typing_files(tool);
    if (sql) {
      const SqlDialect dialect = dialect_text == "postgresql" ? SqlDialect::POSTGRESQL
                                 : dialect_text == "sqlite"   ? SqlDialect::SQLITE
                                                              : SqlDialect::STANDARD;
      try {
        print_output(typing_sql(bundle_typing_rule(tool.record), table, request.respondent_column, dialect) + "\n");
      } catch (const SqlTextError& error) {
        throw AnalysisError(error.what());
      }
    } else {
      for (const std::string& line : typing_summary_lines(tool.record)) print_output(line + "\n");
    }
  } catch (const AnalysisError& error) {
    return refused("clustype", error);
  }
  return 0;
}

}  // namespace korvan
