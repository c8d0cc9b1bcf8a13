/*
 * Runs clusprof without its form: CLI11 parses the survey file, the run, the solution and the
 * column options into a ProfileRequest, then the run's solutions are read, their first number of
 * clusters settled, and the chosen solution profiled. The CSV table, when asked for, is written
 * before the profile is appended to profile.NN, and summaries of the join and the tests go to
 * standard output. An AnalysisError on the way becomes the refused status, and parse_arguments
 * ends the run early for help or a usage error.
 */
#include "analysis/clusprof_command_line.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>

#include "results/analysis_error.h"
#include "results/analysis_report.h"
#include "analysis/other_variables.h"
#include "analysis/profile_csv.h"
#include "analysis/profile_report.h"
#include "results/text_output.h"
#include "formats/control_file.h"
#include "analysis/significance_tables.h"
#include "formats/engine_limits.h"
#include "output/text_format.h"
#include "cli/checked_output.h"
#include "cli/command_line.h"

namespace korvan {

int run_clusprof_command_line(int argc, char** argv) {
  // The description and the footer are what --help prints; the footer sets out the column syntax
  // and how the profile treats categories, missing values and weights.
  CLI::App app{"Profiles a solution of run NN on other variables of the survey: joins the respondent\n"
               "identification file respid.NN in the current folder with a survey file by respondent number\n"
               "(CSV, or SPSS .sav .zsav .por, Stata .dta, SAS .sas7bdat .xpt),\n"
               "and appends each cluster's size and means, the deviations from the grand means and the F\n"
               "ratios to profile.NN. Started without arguments, clusprof shows its form on the terminal.",
               "clusprof"};
  app.footer(
      "Columns are named by their header name or their 1-based position; a range such as q1-q12 or\n"
      "3-14 takes every column from the first to the last in file order. A column that holds text\n"
      "is profiled as categories, and so is one named by --categorical, and one that the survey\n"
      "file calls categorical: measured as nominal, or with value labels on every code it holds\n"
      "(whatever its measure; labels only on missing codes or a scale's ends leave it numeric).\n"
      "Categories are named by their value labels: counts and percentages per cluster, Pearson's\n"
      "chi-square and adjusted residuals; a numeric column by its means and F ratio with its\n"
      "p-value; --numeric keeps a labelled column numeric. Respondents without a row in the survey\n"
      "file are left out, and a missing value (an empty cell, NA, a missing value of SPSS, Stata or\n"
      "SAS) leaves the respondent out of that variable only; both are counted. Labels come from\n"
      "the variable labels, else the names.\n"
      "A run prepared with respondent weights is profiled weighted: weighted counts, column\n"
      "percentages and means, the Rao-Scott F of each categorical variable and the design-based\n"
      "Wald F of each numeric one, the unweighted n beside.\n"
      "The numbers of clusters are those of run NN in control.00 when it matches the file;\n"
      "otherwise give --first-clusters.");
  ProfileRequest request;
  std::string run_text;
  // Stays empty unless --first-clusters is typed, so a given number can be told from none.
  std::optional<int> first_clusters;
  app.add_option("csv_file", request.csv_path, "The survey file of other variables")->required()->type_name("SURVEY_FILE");
  add_run_option(app, run_text);
  // CLI::Range rejects a K outside 2 to MAX_CLUSTERS while parsing, as a usage error; whether the
  // run holds that solution is found only when the profile is made.
  app.add_option("-k,--clusters", request.clusters, "The solution to profile, by its number of clusters")
      ->required()
      ->type_name("K")
      ->check(CLI::Range(2, MAX_CLUSTERS));
  add_column_options(app, request.respondent_column, request.variables, "The variables to profile");
  std::string csv_path;
  app.add_option("--csv", csv_path,
                 "Also write the profile as a tidy CSV table to FILE (- for standard output): a row per\n"
                 "numeric variable and cluster, and per categorical variable, category and cluster")
      ->type_name("FILE");
  // delimiter(',') splits a value such as q1,q3 into items, so a list can come in one argument or
  // in several.
  app.add_option("--categorical", request.categorical,
                 "Columns to profile as categories although they hold numbers (codes); a column that holds\n"
                 "text is profiled as categories anyway")
      ->delimiter(',')
      ->type_name("LIST");
  app.add_option("--numeric", request.numeric,
                 "Columns to profile as numbers although the survey file's value labels or measure make\n"
                 "them categorical")
      ->delimiter(',')
      ->type_name("LIST");
  // Defaults to labels; the check accepts either word in any case.
  std::string labels_text = "labels";
  app.add_option("--labels", labels_text, "Label the variables by their variable labels (the default) or names")
      ->check(CLI::IsMember({"labels", "names"}, CLI::ignore_case).description(""))
      ->type_name("labels|names");
  app.add_option("--first-clusters", first_clusters, "The number of clusters of the file's first solution")
      ->type_name("K")
      ->check(CLI::Range(2, MAX_CLUSTERS));
  app.add_flag("--unweighted", request.unweighted,
               "Leave the run's respondent weights aside (a run prepared with --weight COL is profiled\n"
               "weighted by COL otherwise): the sample's own counts, means and tests");
  // A status comes back when parsing ends the program, for --help or a usage error, and it is
  // returned at once.
  if (const std::optional<int> status = parse_arguments(app, argc, argv)) return *status;
  // Lowered because the check ignored case, so "NAMES" chooses names too.
  for (char& c : labels_text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  request.labels_from_names = labels_text == "names";

  try {
    RunSolutions solutions = read_run_solutions(*run_number_of(run_text));
    // The column holding the K-cluster solution depends on the first number of clusters, so it is
    // settled before profiling: with a first of 3, K = 5 is the third solution.
    fix_first_clusters(solutions, first_clusters);
    const ClusterProfile profile = profile_on_other_variables(solutions, request);
    // The table first: a path it cannot be written to leaves profile.NN as it was.
    if (!csv_path.empty()) {
      // The table is built from the profile and written to csv_path, where - means standard
      // output; the survey file, respid.NN and control.00 are named to write_text_output with it.
      write_text_output(csv_path, profile_csv(profile),
                        {request.csv_path, respid_file_name(profile.run_number), CONTROL_FILE_NAME});
    }
    append_profile(profile, std::time(nullptr));
    // Standard output already holds the CSV table here, so the summary lines are left out and it
    // stays a table alone.
    if (csv_path == "-") return 0;
    for (const std::string& line : join_summary_lines(profile)) print_output(line + "\n");
    for (const std::string& line : test_summary_lines(profile)) print_output(line + "\n");
    print_output("Appended to " + profile_file_name(profile.run_number) + ".\n");
  } catch (const AnalysisError& error) {
    // refused reports the error under the program's name and gives the refusal status.
    return refused("clusprof", error);
  }
  return 0;
}

}  // namespace korvan
