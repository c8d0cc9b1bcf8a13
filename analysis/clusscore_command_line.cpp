/*
 * Turns clusscore's arguments into up to three jobs on one solution's scoring bundle: writing the
 * bundle, printing the scoring or typing rule as one SQL SELECT, or scoring a survey file. The
 * bundle is built from a run's files when --run and --clusters are given, or read from --bundle.
 * Rules on which options go together that the parser is not told are checked after parsing, before
 * any file is read. Refusals from the reading, SQL and scoring helpers arrive as AnalysisError and
 * become the refused status.
 */
#include "analysis/clusscore_command_line.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <optional>

#include "analysis/scoring_sql.h"
#include "analysis/survey_scoring.h"
#include "cli/checked_output.h"
#include "cli/command_line.h"
#include "engine/core/thread_pool.h"
#include "formats/engine_limits.h"
#include "formats/sql_text.h"
#include "results/analysis_error.h"

namespace korvan {

// Returns a status of parse_arguments (for --help or a parse error) at once, COMMAND_USAGE_ERROR
// for a bad combination, the refused status for an AnalysisError, and 0 when each requested job is
// done.
int run_clusscore_command_line(int argc, char** argv) {
  CLI::App app{"Places respondents in a solution's segments: each respondent of a survey file (CSV, or SPSS\n"
               ".sav .zsav .por, Stata .dta, SAS .sas7bdat .xpt) is prepared as run NN was prepared, with the\n"
               "constants of its preparation, and given the segment of the nearest final centre, or 0 where\n"
               "the run's outlier rule sets it aside. The survey is written again with the columns segment and\n"
               "squared_distance appended (.csv, .xlsx, or .sav from an SPSS survey). The solution comes from a\n"
               "scoring bundle (--bundle), or from the run's files in the current folder (--run, --clusters).",
               "clusscore"};
  app.footer(
      "Examples:\n"
      "  clusscore --run 1 --clusters 4 --save-bundle bundle.01.json\n"
      "  clusscore --bundle bundle.01.json wave2.csv --respondent id --out scored.csv\n"
      "  clusscore --bundle bundle.01.json --sql --table customers --respondent id --dialect postgresql\n"
      "A missing value takes the run's mean where the run was prepared with means; otherwise the row's\n"
      "segment is left empty and counted. The SQL is one SELECT of the respondent column, the segment\n"
      "and the squared distance, which runs unchanged on any SQL engine.\n"
      "With --typing, the segments come from the typing rule the bundle carries (clustype made it for\n"
      "the solution before the bundle was written) and the second column is the winning score; the\n"
      "SQL then has the respondent column and the segment.");
  std::string survey_path;
  std::string bundle_path;
  std::string run_text;
  std::optional<int> clusters;
  std::string save_bundle_path;
  ScoreRequest request;
  bool sql = false;
  std::string table;
  std::string dialect_text = "standard";
  // The thread count defaults to the processors available; --threads replaces it with a value from
  // 1 to 256.
  int threads = processors_available();
  app.add_option("survey_file", survey_path, "The survey file to score")->type_name("SURVEY_FILE");
  app.add_option("--bundle", bundle_path, "The scoring bundle of the solution")->type_name("FILE");
  app.add_option("-r,--run", run_text, "Run number, 1 to " + std::to_string(MAX_RUNS))
      ->type_name("N")
      ->check(run_number_check());
  app.add_option("-k,--clusters", clusters, "The solution, by its number of clusters")
      ->type_name("K")
      ->check(CLI::Range(2, MAX_CLUSTERS));
  app.add_option("--save-bundle", save_bundle_path, "Write the solution's scoring bundle to FILE")->type_name("FILE");
  app.add_option("-i,--respondent", request.respondent_column, "The column of respondent numbers")->type_name("COLUMN");
  app.add_option("-o,--out", request.output_path, "The scored survey file")->type_name("FILE");
  app.add_flag("--sql", sql, "Print the scoring as one SQL SELECT statement instead");
  app.add_flag("--typing", request.typing,
               "Segments by the bundle's typing rule (made by clustype) from the answers to its few questions");
  app.add_option("--table", table, "The table the SQL reads")->type_name("NAME");
  app.add_option("--dialect", dialect_text, "The SQL's dialect: standard (the default), postgresql or sqlite")
      ->check(CLI::IsMember({"standard", "postgresql", "sqlite"}, CLI::ignore_case).description(""))
      ->type_name("standard|postgresql|sqlite");
  app.add_option("--threads", threads, "Threads to score with (the processors available)")
      ->type_name("N")
      ->check(CLI::Range(1, 256));
  if (const std::optional<int> status = parse_arguments(app, argc, argv)) return *status;
  // Lowers the dialect so that the comparisons at the SQL step, which test lowercase names only,
  // match whatever case was typed.
  for (char& c : dialect_text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  // Prints the reason and the pointer to --help on standard error and yields the usage status, so
  // each check below stays one line.
  const auto usage = [](const std::string& why) {
    std::fprintf(stderr, "clusscore: %s\nRun with --help for more information.\n", why.c_str());
    return COMMAND_USAGE_ERROR;
  };
  // from_run is true when either half of --run and --clusters was given; the check after it
  // refuses both a bundle and a run together, and neither of them.
  const bool from_run = !run_text.empty() || clusters.has_value();
  if (bundle_path.empty() == !from_run) return usage("give either --bundle FILE or --run N with --clusters K");
  // Reached with from_run set, both halves are needed: --run 1 without --clusters is refused here.
  if (from_run && (run_text.empty() || !clusters)) return usage("--run and --clusters go together");
  if (!save_bundle_path.empty() && !from_run) return usage("--save-bundle writes the bundle of --run N --clusters K");
  // Scoring is chosen by the presence of the positional survey file, which --sql refuses and which
  // needs --respondent and --out.
  const bool scoring = !survey_path.empty();
  if (sql && scoring) return usage("--sql prints SQL for a table; give no survey file with it");
  if (sql && (table.empty() || request.respondent_column.empty())) return usage("--sql needs --table and --respondent");
  if (scoring && (request.respondent_column.empty() || request.output_path.empty())) {
    return usage("a survey file needs --respondent and --out");
  }
  // With no survey file, no --sql and no --save-bundle there would be nothing to do.
  if (!sql && !scoring && save_bundle_path.empty()) {
    return usage("give a survey file to score, --sql, or --save-bundle");
  }

  try {
    // A ScoringBundleError from reading the file is rethrown as AnalysisError so that the one
    // handler at the end refuses it like the other failures.
    const ScoringBundle bundle =
        from_run ? bundle_of_run(*run_number_of(run_text), *clusters) : [&] {
          try {
            return read_scoring_bundle(bundle_path);
          } catch (const ScoringBundleError& error) {
            throw AnalysisError(error.what());
          }
        }();
    // The bundle is saved before the SQL or the scoring, so it is written even when those refuse
    // later; with --sql its confirmation is withheld, leaving the SQL alone on standard output.
    if (!save_bundle_path.empty()) {
      save_bundle(bundle, save_bundle_path);
      if (!sql) print_output("Wrote the scoring bundle " + save_bundle_path + ".\n");
    }
    if (sql) {
      // Any text but postgresql or sqlite falls to the standard dialect; the parse check leaves
      // only "standard" for that.
      const SqlDialect dialect = dialect_text == "postgresql" ? SqlDialect::POSTGRESQL
                                 : dialect_text == "sqlite"   ? SqlDialect::SQLITE
                                                              : SqlDialect::STANDARD;
      try {
        // --typing needs the typing rule the bundle carries; without one the refusal says how to
        // make it.
        if (request.typing && !bundle.typing) {
          throw AnalysisError("The bundle of run " + std::to_string(bundle.run_number) +
                              " carries no typing rule: make one with clustype, then write the bundle again.");
        }
        // Prints one statement and a newline: the typing SQL from the bundle's typing rule, or the
        // scoring SQL from the bundle itself; a SqlTextError from either becomes an AnalysisError.
        print_output((request.typing ? typing_sql(*bundle.typing, table, request.respondent_column, dialect)
                                     : scoring_sql(bundle, table, request.respondent_column, dialect)) +
                     "\n");
      } catch (const SqlTextError& error) {
        throw AnalysisError(error.what());
      }
    }
    if (scoring) {
      // Only the survey path and thread count are filled in now; the respondent column, output
      // path and typing flag were bound to the request by their options.
      request.survey_path = survey_path;
      request.threads = threads;
      // score_survey writes the scored file; the counts it returns feed the summary lines printed
      // after it.
      const ScoreCounts counts = score_survey(bundle, request);
      for (const std::string& line : score_summary_lines(bundle, request, counts)) print_output(line + "\n");
    }
  } catch (const AnalysisError& error) {
    return refused("clusscore", error);
  }
  return 0;
}

}  // namespace korvan
