// clustab: tabulates the solutions of a run against each other. With arguments it works from the
// command line; without, it shows its form (the main menu's option 6).
#include <cstdio>
#include <exception>

#include "analysis/clustab_command_line.h"
#include "analysis/clustab_form.h"
#include "console/console_session.h"
#include "console/program_end.h"

int main(int argc, char** argv) {
  using namespace korvan;
  if (argc > 1) {
    int status = 0;
    try {
      status = run_clustab_command_line(argc, argv);
    } catch (const ProgramEnd& end) {
      // A printer file that cannot be written: its error screen has said why on standard error.
      status = end.status;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "clustab: %s\n", error.what());
      status = 1;
    }
    shut_down_console();
    return status;
  }
  if (!open_console()) {
    shut_down_console();
    std::fprintf(stderr, "clustab: the form needs a terminal; without one, give the choices as options (clustab --help).\n");
    return 2;
  }
  int status = 0;
  try {
    tabulate_solutions_form();
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const std::exception& error) {
    shut_down_console();
    std::fprintf(stderr, "clustab: %s\n", error.what());
    return 1;
  }
  shut_down_console();
  return status;
}
