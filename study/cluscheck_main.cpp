// cluscheck: checks every run of "control.00" in the current folder as the engine will, before
// the batch runs. It prints each problem on a line of its own and ends with status 0 when the
// batch would run, 1 when it would stop. With --screen (the launcher's road) it shows the
// problems on the terminal instead and ends with 0 to run the batch anyway, 1 to go back.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "console/console_session.h"
#include "console/screen.h"
#include "cli/command_line.h"
#include "study/batch_check.h"
#include "study/batch_check_screen.h"
#include "formats/control_file.h"

namespace {

int program_main(int argc, char** argv) {
  using namespace korvan;
  CLI::App app{"Checks every run of control.00 in the current folder as the cluster analysis (clusrun) will:\n"
               "the data file clusdat.NN and the labels file labels.NN of each run are there, agree with the\n"
               "run's numbers of variables and labels, and hold values the engine can sum. Prints each problem\n"
               "as \"Run 3: clusdat.03 is missing.\" and ends with status 0 when the batch would run, 1 when\n"
               "it would stop.",
               "cluscheck"};
  bool screen = false;
  app.add_flag("--screen", screen,
               "Show the problems on the terminal and ask: status 0 runs the batch anyway, 1 goes back");
  if (const auto status = parse_arguments(app, argc, argv)) return *status;

  const std::vector<BatchProblem> problems = check_batch();
  if (problems.empty()) return 0;
  if (!screen || !open_console()) {
    if (screen) shut_down_console();
    for (const BatchProblem& problem : problems) std::printf("%s\n", problem.text.c_str());
    return std::fflush(stdout) == 0 ? 1 : 2;
  }
  return run_program("cluscheck", 2, [&] {
    init_screen(read_screen_color());
    const bool run_anyway = confirm_batch(problems);
    restore_video_mode();
    return run_anyway ? 0 : 1;
  });
}

}  // namespace

// Memory running out anywhere ends with a message and status 1, never with an abort.
int main(int argc, char** argv) {
  return korvan::run_within_memory("cluscheck", [&] { return program_main(argc, argv); });
}
