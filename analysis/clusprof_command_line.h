// clusprof's command line, for scripts: every choice of the form as an option.
#pragma once

namespace korvan {

// Parses the arguments, profiles the solution, appends the profile to "profile.%02d" and says what
// the join did on standard output, or why not on standard error. Returns the program's status:
// 0 done, 1 refused, 2 a usage error.
int run_clusprof_command_line(int argc, char** argv);

}  // namespace korvan
