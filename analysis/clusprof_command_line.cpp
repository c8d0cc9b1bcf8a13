#include "analysis/clusprof_command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <ctime>
#include <optional>

#include "analysis/analysis_error.h"
#include "analysis/analysis_report.h"
#include "analysis/other_variables.h"
#include "analysis/profile_report.h"
#include "engine/engine_limits.h"
#include "prep/run_number_text.h"

namespace korvan {

namespace {

constexpr int REFUSED = 1;
constexpr int USAGE_ERROR = 2;

}  // namespace

int run_clusprof_command_line(int argc, char** argv) {
  CLI::App app{"Profiles a solution of run NN on other variables of the survey: joins the respondent\n"
               "identification file respid.NN in the current folder with a CSV file by respondent number,\n"
               "and appends each cluster's size and means, the deviations from the grand means and the F\n"
               "ratios to profile.NN. Started without arguments, clusprof shows its form on the terminal.",
               "clusprof"};
  app.footer(
      "Columns are named by their header name or their 1-based position; a range such as q1-q12 or\n"
      "3-14 takes every column from the first to the last in file order. Respondents without a row\n"
      "in the CSV, and respondents with a missing value in any variable named, are left out and\n"
      "counted. The numbers of clusters are those of run NN in control.00 when it matches the file;\n"
      "otherwise give --first-clusters.");
  ProfileRequest request;
  std::string run_text;
  std::optional<int> first_clusters;
  app.add_option("csv_file", request.csv_path, "The CSV file of other variables")->required()->type_name("CSV_FILE");
  app.add_option("-r,--run", run_text, "Run number, 1 to " + std::to_string(MAX_RUNS))
      ->required()
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& text) {
            return run_number_of(text) ? std::string() : "the run number must be from 1 to " + std::to_string(MAX_RUNS);
          },
          "", "run number"));
  app.add_option("-k,--clusters", request.clusters, "The solution to profile, by its number of clusters")
      ->required()
      ->type_name("K")
      ->check(CLI::Range(2, MAX_CLUSTERS));
  app.add_option("-i,--respondent", request.respondent_column, "The column of respondent numbers")
      ->required()
      ->type_name("COLUMN");
  app.add_option("-v,--variables", request.variables,
                 "The variables to profile, at most " + std::to_string(MAX_VARIABLES) +
                     ": columns and ranges, separated by commas")
      ->required()
      ->delimiter(',')
      ->type_name("LIST");
  app.add_option("--first-clusters", first_clusters, "The number of clusters of the file's first solution")
      ->type_name("K")
      ->check(CLI::Range(2, MAX_CLUSTERS));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : USAGE_ERROR;
  }

  try {
    RunSolutions solutions = read_run_solutions(*run_number_of(run_text));
    fix_first_clusters(solutions, first_clusters);
    const ClusterProfile profile = profile_on_other_variables(solutions, request);
    append_profile(profile, std::time(nullptr));
    for (const std::string& line : join_summary_lines(profile)) std::printf("%s\n", line.c_str());
    std::printf("Overall F %.2f.  Appended to %s.\n", profile.stats.overall_f,
                profile_file_name(profile.run_number).c_str());
  } catch (const AnalysisError& error) {
    std::fprintf(stderr, "clusprof: %s\n", error.what());
    return REFUSED;
  }
  return 0;
}

}  // namespace korvan
