#include "analysis/clustype_command_line.h"

#include <CLI/CLI.hpp>

#include <optional>

#include "analysis/typing_tool.h"
#include "cli/checked_output.h"
#include "cli/command_line.h"
#include "results/analysis_error.h"
#include "statistics/typing_rule.h"

namespace korvan {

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
      "accuracy is within one point of the best, unless --questions gives it.");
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
      app.add_option("-i,--respondent", request.respondent_column, "The survey file's column of respondent numbers")
          ->type_name("COLUMN");
  candidates->needs(survey)->needs(respondent);
  survey->needs(candidates);
  respondent->needs(candidates);
  app.add_option("--threads", request.threads, "Threads that share the candidates of a step (default: one per processor)")
      ->type_name("N")
      ->check(CLI::Range(1, 256));
  app.add_option("--first-clusters", first_clusters, "The number of clusters of the run's first solution")
      ->type_name("K")
      ->check(CLI::Range(2, MAX_CLUSTERS));
  if (const std::optional<int> status = parse_arguments(app, argc, argv)) return *status;
  request.questions = questions;
  try {
    RunSolutions solutions = read_run_solutions(*run_number_of(run_text));
    fix_first_clusters(solutions, first_clusters);
    const TypingTool tool = make_typing_tool(solutions, request);
    write_typing_files(tool);
    for (const std::string& line : typing_summary_lines(tool.record)) print_output(line + "\n");
  } catch (const AnalysisError& error) {
    return refused("clustype", error);
  }
  return 0;
}

}  // namespace korvan
