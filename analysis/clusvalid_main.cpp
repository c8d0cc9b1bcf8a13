// clusvalid: the evidence on a finished run's choice of k (silhouettes, the Calinski-Harabasz
// index, the gap statistic, stability over subsamples), written to validity.NN.json for the
// which-k table, the report and the workbook. On a terminal it shows a progress bar and Esc
// cancels; without one it works silently.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>

#include "cli/checked_output.h"
#include "cli/command_line.h"
#include "console/console_session.h"
#include "results/analysis_error.h"
#include "results/run_validation.h"

namespace {

using namespace korvan;

int run_clusvalid_command_line(int argc, char** argv) {
  CLI::App app{"Validates the solutions of run NN in the current folder, from its record solutions.NN.json,\n"
               "its respondent identification file respid.NN and its data file clusdat.NN: the average\n"
               "silhouette, the Calinski-Harabasz index, the gap statistic and the stability of every\n"
               "solution over subsamples, written to validity.NN.json. On a terminal a progress bar\n"
               "shows; Esc cancels, and nothing is written then.",
               "clusvalid"};
  app.footer(
      "Random numbers come from mt19937_64 with the fixed seed written in the file: the same files give\n"
      "the same bytes at any number of threads. clustab --solutions, the which-k screen, the report and\n"
      "the workbook show the figures.");
  std::string run_text;
  std::optional<int> threads;
  add_run_option(app, run_text);
  app.add_option("--threads", threads, "Threads to use (the default: every processor the program may run on)")
      ->type_name("T")
      ->check(CLI::Range(1, 256));
  if (const std::optional<int> status = parse_arguments(app, argc, argv)) return *status;
  const int run_number = *run_number_of(run_text);
  const int used = threads.value_or(validation_threads());
  try {
    if (open_console()) {
      if (!validate_run_on_screen(run_number, used)) {
        shut_down_console();
        std::fprintf(stderr, "clusvalid: nothing written.\n");
        return COMMAND_REFUSED;
      }
      shut_down_console();
    } else {
      ValidityCheckOptions options;
      options.threads = used;
      validate_run(run_number, options, [](const ValidityProgress&) { return true; });
    }
    print_output("Written to " + validity_record_file_name(run_number) + ".\n");
  } catch (const AnalysisError& error) {
    return refused("clusvalid", error);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return korvan::run_within_memory("clusvalid", [&] {
    return with_checked_output("clusvalid", [&] {
      return run_program("clusvalid", 1, [&] { return run_clusvalid_command_line(argc, argv); });
    });
  });
}
