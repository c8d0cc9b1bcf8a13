// clusprof: profiles the clusters of a solution on other variables of the survey. With arguments it
// works from the command line; without, it shows its form (the main menu's option 5).
#include "analysis/clusprof_command_line.h"
#include "analysis/clusprof_form.h"
#include "console/console_session.h"
#include "cli/checked_output.h"

namespace {

int program_main(int argc, char** argv) {
  using namespace korvan;
  if (argc > 1) {
    // A printer file that cannot be written ends the program: its error screen has said why on
    // standard error. What standard output cannot take ends with status 1 too.
    return with_checked_output("clusprof", [&] {
      return run_program("clusprof", 1, [&] { return run_clusprof_command_line(argc, argv); });
    });
  }
  return run_form("clusprof", profile_clusters_form);
}

}  // namespace

// Memory running out anywhere ends with a message and status 1, never with an abort.
int main(int argc, char** argv) {
  return korvan::run_within_memory("clusprof", [&] { return program_main(argc, argv); });
}
