// clusreport's command line: the HTML report of a finished run, from its record.
#pragma once

namespace korvan {

// Parses the arguments and writes the report. Returns the program's status: 0 done, 1 refused,
// 2 a usage error.
int run_clusreport_command_line(int argc, char** argv);

}  // namespace korvan
