// clustab: tabulates the solutions of a run against each other. With arguments it works from the
// command line; without, it shows its form (the main menu's option 6).
#include "analysis/clustab_command_line.h"
#include "analysis/clustab_form.h"
#include "console/console_session.h"
#include "cli/checked_output.h"

namespace {

int program_main(int argc, char** argv) {
  using namespace korvan;
  if (argc > 1) {
    // A printer file that cannot be written ends the program: its error screen has said why on
    // standard error. What standard output cannot take ends with status 1 too.
    return with_checked_output("clustab", [&] {
      return run_program("clustab", 1, [&] { return run_clustab_command_line(argc, argv); });
    });
  }
  return run_form("clustab", tabulate_solutions_form);
}

}  // namespace

// Memory running out anywhere ends with a message and status 1, never with an abort.
int main(int argc, char** argv) {
  return korvan::run_within_memory("clustab", [&] { return program_main(argc, argv); });
}
