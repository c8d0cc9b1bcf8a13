/*
 * Turns clusprep's arguments into a PrepRequest, prepares the run's files from it and prints what
 * was done. CLI11 fills most request fields directly; --missing and --labels are taken as text,
 * checked against their choices while parsing and mapped to the request's values afterwards. The
 * summary is printed before the run is recorded in the control file, a step that --no-control
 * skips, and a PrepError from either step ends the program through refused().
 */
#include "prep/clusprep_command_line.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "formats/engine_limits.h"
#include "cli/checked_output.h"
#include "cli/command_line.h"
#include "prep/data_preparation.h"
#include "survey/prep_error.h"

namespace korvan {

namespace {

// Numbers, one or several separated by commas: what --weight took before it named a column.
bool looks_like_variable_weights(const std::string& text) {
  // Each comma-separated item must be wholly read by strtod: "1,0.5" counts as weights, "q7" stops
  // strtod at its first character, and "1," fails on its empty last item.
  if (text.empty()) return false;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t comma = text.find(',', pos);
    const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    char* end = nullptr;
    std::strtod(item.c_str(), &end);
    if (item.empty() || end != item.c_str() + item.size()) return false;
    if (comma == std::string::npos) return true;
    pos = comma + 1;
  }
}

}  // namespace

int run_command_line(int argc, char** argv) {
  CLI::App app{"Prepares the data file clusdat.NN and the labels file labels.NN of run NN, in the current\n"
               "folder, from a survey file: a CSV export (a header row; comma, semicolon or tab between\n"
               "cells) or a file of SPSS (.sav, .zsav, .por), Stata (.dta) or SAS (.sas7bdat, .xpt).\n"
               "Started without arguments, clusprep shows its form on the terminal.",
               "clusprep"};
  app.footer(
      "Columns are named by their header name or their 1-based position; a range such as q1-q12 or\n"
      "3-14 takes every column from the first to the last in file order. Labels are made from the\n"
      "variable labels of an SPSS, Stata or SAS file, else from the names; the package's missing\n"
      "values (user-defined codes and ranges, .a to .z) count as missing. Centering or\n"
      "standardizing comes first, the variable weights last. A run's respondents value in\n"
      "control.00 takes the first N records of the data file; --sample takes a random sample.");
  PrepRequest request;
  std::string run_text;
  app.add_option("file", request.csv_path, "The survey file")->required()->type_name("SURVEY_FILE");
  add_run_option(app, run_text);
  add_column_options(app, request.respondent_column, request.variables, "The clustering variables");
  app.add_flag("--standardize", request.preprocessing.standardize,
               "Z-scores (the sample standard deviation)");
  app.add_flag("--center", request.preprocessing.center, "Subtract each variable's mean");
  // With the ',' delimiter one value "2,1,1" gives three weights; whether their count suits the
  // variables is checked in prepare_data, once the columns are known.
  app.add_option("--variable-weights", request.preprocessing.weights,
                 "Multiply the variables by weights: one for all variables, or one per variable,\n"
                 "separated by commas")
      ->delimiter(',')
      ->type_name("W[,W...]");
  app.add_option("--weight", request.weight_column,
                 "The respondent weight column, by its header name: written to weights.NN for the\n"
                 "programs that describe the segments (the engine clusters unweighted); a respondent\n"
                 "whose weight is missing, not a number, 0 or negative is left out and counted")
      ->type_name("COL")
      ->check(
          [](const std::string& text) -> std::string {
            // A non-empty return is the refusal: "--weight 2" is refused with the hint
            // "--variable-weights 2", while "--weight wt" passes as a column name.
            return looks_like_variable_weights(text)
                       ? "--weight names the respondent weight column; to multiply the variables by numbers, "
                         "use --variable-weights " + text
                       : std::string();
          },
          "");
  // One map serves both the check below and the lookup after parsing, so the accepted words and
  // their values cannot drift apart.
  const std::map<std::string, MissingValues> missing_choices{{"refuse", MissingValues::REFUSE},
                                                              {"drop", MissingValues::DROP_RESPONDENT},
                                                              {"mean", MissingValues::FILL_WITH_MEAN}};
  std::string missing_text = "refuse";
  app.add_option("--missing", missing_text,
                 "Empty cells, NA and other text where a number belongs: refuse the file (the default),\n"
                 "drop the respondents who have one, or fill with the variable's mean")
      ->check(CLI::IsMember(missing_choices, CLI::ignore_case).description(""))
      ->type_name("refuse|drop|mean");
  std::string labels_text = "labels";
  app.add_option("--labels", labels_text,
                 "Make the labels from the file's variable labels (the default) or from the names")
      ->check(CLI::IsMember({"labels", "names"}, CLI::ignore_case).description(""))
      ->type_name("labels|names");
  app.add_flag("--keep-first", request.keep_first,
               "Keep the first " + std::to_string(MAX_RESPONDENTS) + " respondents of a larger file");
  app.add_flag("--replace", request.replace, "Replace the run's existing data and labels files");
  app.add_option("--sample", request.sample,
                 "Write a random sample of N respondents instead of them all (a few hundred are\n"
                 "plenty to compare solutions quickly); the same seed draws the same sample")
      ->check(CLI::Range(1, MAX_RESPONDENTS))
      ->type_name("N");
  app.add_option("--seed", request.seed, "The sample's seed (default 1)")->type_name("S");
  bool no_control = false;
  app.add_flag("--no-control", no_control,
               "Leave control.00 alone; otherwise run NN's respondents and variables are written\n"
               "there (a new run gets the defaults and the survey file's name as its title)");

  // A status means the program ends here with it; otherwise every option has been set.
  if (const std::optional<int> status = parse_arguments(app, argc, argv)) return *status;
  // The dereference relies on run_text having passed the run option's check during parsing.
  request.run_number = *run_number_of(run_text);
  // Lowered so that at() finds the key whatever case was typed: ignore_case let "DROP" through the
  // check, and the check refused anything outside the three choices, so at() finds a key.
  for (char& c : missing_text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  request.missing = missing_choices.at(missing_text);
  for (char& c : labels_text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  request.labels_from_names = labels_text == "names";
  try {
    // The control file is touched only after the summary is printed, so a failure to record the
    // run still leaves the summary of the written files on the screen.
    const PrepSummary summary = prepare_data(request);
    for (const std::string& line : summary_lines(summary)) print_output(line + "\n");
    if (!no_control) print_output(record_run_in_control(request, summary) + "\n");
  } catch (const PrepError& error) {
    return refused("clusprep", error);
  }
  return 0;
}

}  // namespace korvan
