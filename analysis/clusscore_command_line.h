// clusscore's command line: a survey scored with a solution's bundle, the bundle written, or the
// scoring as SQL for the customer's database.
#pragma once

namespace korvan {

// Parses the arguments and does what they ask; says what was done on standard output, or why not
// on standard error. Returns the program's status: 0 done, 1 refused, 2 a usage error.
int run_clusscore_command_line(int argc, char** argv);

}  // namespace korvan
