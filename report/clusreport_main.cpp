// clusreport: the report of a finished run as one self-contained HTML page.
#include "cli/checked_output.h"
#include "console/console_session.h"
#include "report/clusreport_command_line.h"

namespace {

int program_main(int argc, char** argv) {
  using namespace korvan;
  return with_checked_output("clusreport", [&] { return run_clusreport_command_line(argc, argv); });
}

}  // namespace

// Memory running out anywhere ends with a message and status 1, never with an abort.
int main(int argc, char** argv) {
  return korvan::run_within_memory("clusreport", [&] { return program_main(argc, argv); });
}
