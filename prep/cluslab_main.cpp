// cluslab: the labels editor (the main menu's option 2). An optional run number skips its
// first question.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "console/console_session.h"
#include "formats/run_control.h"
#include "cli/command_line.h"
#include "prep/labels_editor.h"

namespace {

int program_main(int argc, char** argv) {
  using namespace korvan;
  CLI::App app{"Edits the labels file labels.NN of run NN in the current folder, one label of at most 30\n"
               "characters per variable, on the terminal.",
               "cluslab"};
  std::string run_text;
  app.add_option("run", run_text, "Run number, 1 to " + std::to_string(MAX_RUNS) + "; asked for when not given")
      ->check(run_number_check())
      ->type_name("N");
  if (const std::optional<int> status = parse_arguments(app, argc, argv)) return *status;
  if (!open_console()) {
    shut_down_console();
    std::fprintf(stderr, "cluslab: the labels editor needs a terminal.\n");
    return 2;
  }
  // The editor ends the program itself.
  return run_program("cluslab", 1, [&]() -> int { edit_labels(run_text.empty() ? 0 : *run_number_of(run_text)); });
}

}  // namespace

// Memory running out anywhere ends with a message and status 1, never with an abort.
int main(int argc, char** argv) {
  return korvan::run_within_memory("cluslab", [&] { return program_main(argc, argv); });
}
