// clustab's command line, for scripts: the tables of any two solutions, or the respondent
// identification file as CSV.
#pragma once

namespace korvan {

// Parses the arguments and does what they ask: tables on standard output and appended to
// "tabs.%02d", or the CSV export. Returns the program's status: 0 done, 1 refused, 2 a usage error.
int run_clustab_command_line(int argc, char** argv);

}  // namespace korvan
