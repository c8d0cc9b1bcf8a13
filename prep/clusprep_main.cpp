// clusprep: prepares a run's data file and labels file from a survey export in CSV. With
// arguments it works from the command line; without, it shows its form (the main menu's option 3).
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "console/console_session.h"
#include "console/program_end.h"
#include "prep/clusprep_command_line.h"
#include "prep/prep_form.h"

int main(int argc, char** argv) {
  using namespace korvan;
  if (argc > 1) return run_command_line(argc, argv);
  if (!open_console()) {
    shut_down_console();
    std::fprintf(stderr,
                 "clusprep: the form needs a terminal; without one, give the choices as options "
                 "(clusprep --help).\n");
    return 2;
  }
  int status = 0;
  try {
    prepare_data_form();
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const std::exception& error) {
    shut_down_console();
    std::fprintf(stderr, "clusprep: %s\n", error.what());
    return 1;
  }
  shut_down_console();
  return status;
}
