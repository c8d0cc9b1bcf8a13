// clusprep: prepares a run's data file and labels file from a survey export in CSV. With
// arguments it works from the command line; without, it shows its form (the main menu's option 3).
#include "console/console_session.h"
#include "cli/checked_output.h"
#include "prep/clusprep_command_line.h"
#include "prep/prep_form.h"

namespace {

int program_main(int argc, char** argv) {
  using namespace korvan;
  if (argc > 1) return with_checked_output("clusprep", [&] { return run_command_line(argc, argv); });
  return run_form("clusprep", prepare_data_form);
}

}  // namespace

// Memory running out anywhere ends with a message and status 1, never with an abort.
int main(int argc, char** argv) {
  return korvan::run_within_memory("clusprep", [&] { return program_main(argc, argv); });
}
