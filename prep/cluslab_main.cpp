// cluslab: the labels editor (the main menu's option 2). An optional run number skips its
// first question.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "console/console_session.h"
#include "console/program_end.h"
#include "control/run_control.h"
#include "prep/labels_editor.h"
#include "prep/run_number_text.h"

int main(int argc, char** argv) {
  using namespace korvan;
  CLI::App app{"Edits the labels file labels.NN of run NN in the current folder, one label of at most 30\n"
               "characters per variable, on the terminal.",
               "cluslab"};
  std::string run_text;
  app.add_option("run", run_text, "Run number, 1 to " + std::to_string(MAX_RUNS) + "; asked for when not given")
      ->check(CLI::Validator(
          [](std::string& text) {
            return run_number_of(text) ? std::string() : "the run number must be from 1 to " + std::to_string(MAX_RUNS);
          },
          "", "run number"))
      ->type_name("N");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }
  if (!open_console()) {
    shut_down_console();
    std::fprintf(stderr, "cluslab: the labels editor needs a terminal.\n");
    return 2;
  }
  int status = 0;
  try {
    edit_labels(run_text.empty() ? 0 : *run_number_of(run_text));
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const std::exception& error) {
    shut_down_console();
    std::fprintf(stderr, "cluslab: %s\n", error.what());
    return 1;
  }
  shut_down_console();
  return status;
}
