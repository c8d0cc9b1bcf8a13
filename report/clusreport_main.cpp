// clusreport: the report of a finished run as one self-contained HTML page.
#include "cli/checked_output.h"
#include "report/clusreport_command_line.h"

int main(int argc, char** argv) {
  using namespace korvan;
  return with_checked_output("clusreport", [&] { return run_clusreport_command_line(argc, argv); });
}
