// clustype: the typing tool of a solution, a few questions and the rule that types new
// respondents by them. With arguments it works from the command line; without, it shows the form
// for the run and solution, then the tool's screen.
#include "analysis/clustype_command_line.h"
#include "analysis/typing_screen.h"
#include "cli/checked_output.h"
#include "console/console_session.h"

namespace {

int program_main(int argc, char** argv) {
  using namespace korvan;
  if (argc > 1) {
    return with_checked_output("clustype", [&] {
      return run_program("clustype", 1, [&] { return run_clustype_command_line(argc, argv); });
    });
  }
  return run_form("clustype", typing_tool_form);
}

}  // namespace

// Memory running out anywhere ends with a message and status 1, never with an abort.
int main(int argc, char** argv) {
  return korvan::run_within_memory("clustype", [&] { return program_main(argc, argv); });
}
