// clustype's command line, for scripts: every choice of the form as an option.
#pragma once

namespace korvan {

// Parses the arguments, makes the typing tool, writes typing.NN.json and typing.NN.xlsx and says
// what was chosen on standard output, or why not on standard error. Returns the program's status:
// 0 done, 1 refused, 2 a usage error.
int run_clustype_command_line(int argc, char** argv);

}  // namespace korvan
