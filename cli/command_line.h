// What the command lines of the companion programs (clusprep, cluslab, clustab, clusprof) share:
// their exit statuses, the run number and survey column options, reading the arguments, and the
// report of a refused request. For the programs' own sources, which are linked with CLI11.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "formats/run_control.h"
#include "formats/engine_limits.h"
#include "cli/run_number_text.h"

namespace korvan {

// A request the program refuses, saying why; a command line it cannot read.
constexpr int COMMAND_REFUSED = 1;
constexpr int COMMAND_USAGE_ERROR = 2;

// A run number from 1 to MAX_RUNS, in decimal.
inline CLI::Validator run_number_check() {
  return CLI::Validator(
      [](std::string& text) {
        return run_number_of(text) ? std::string() : "the run number must be from 1 to " + std::to_string(MAX_RUNS);
      },
      "", "run number");
}

// The required -r,--run option.
inline CLI::Option* add_run_option(CLI::App& app, std::string& run_text) {
  return app.add_option("-r,--run", run_text, "Run number, 1 to " + std::to_string(MAX_RUNS))
      ->required()
      ->type_name("N")
      ->check(run_number_check());
}

// The required columns of a survey CSV: -i,--respondent for the respondent numbers and
// -v,--variables, described by `variables_are` ("The clustering variables").
inline void add_column_options(CLI::App& app, std::string& respondent_column, std::vector<std::string>& variables,
                               const std::string& variables_are) {
  app.add_option("-i,--respondent", respondent_column, "The column of respondent numbers")
      ->required()
      ->type_name("COLUMN");
  app.add_option("-v,--variables", variables,
                 variables_are + ", at most " + std::to_string(MAX_VARIABLES) + ": columns and ranges, separated by commas")
      ->required()
      ->delimiter(',')
      ->type_name("LIST");
}

// Reads the arguments. When the program ends here, the status to end with: 0 after the help, or
// COMMAND_USAGE_ERROR after a mistake that CLI11 has explained; nothing when it goes on.
inline std::optional<int> parse_arguments(CLI::App& app, int argc, char** argv) {
  // A list is one argument with its items separated by commas, so that the survey file may
  // follow it: "--variables a,b survey.csv" names two variables and the survey.
  for (CLI::Option* option : app.get_options()) {
    if (option->get_delimiter() != '\0') option->allow_extra_args(false);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : COMMAND_USAGE_ERROR;
  }
  return std::nullopt;
}

// "program: why" on standard error; returns COMMAND_REFUSED.
inline int refused(const char* program, const std::exception& error) {
  std::fprintf(stderr, "%s: %s\n", program, error.what());
  return COMMAND_REFUSED;
}

}  // namespace korvan
