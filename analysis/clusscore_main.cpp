// clusscore: places the respondents of a survey file, or the rows of a database table through
// SQL, in a run's segments, and writes a solution's scoring bundle.
#include "analysis/clusscore_command_line.h"
#include "cli/checked_output.h"
#include "console/console_session.h"

namespace {

int program_main(int argc, char** argv) {
  using namespace korvan;
  return with_checked_output("clusscore", [&] {
    return run_program("clusscore", 1, [&] { return run_clusscore_command_line(argc, argv); });
  });
}

}  // namespace

// Memory running out anywhere ends with a message and status 1, never with an abort.
int main(int argc, char** argv) {
  return korvan::run_within_memory("clusscore", [&] { return program_main(argc, argv); });
}
