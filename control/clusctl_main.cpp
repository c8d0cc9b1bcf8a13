// clusctl: the control values editor, started by the launcher for option 1 of the main menu.
#include <unistd.h>

#include <cstdio>

#include "console/console_session.h"
#include "control/control_editor.h"

int main(int argc, char** /*argv*/) {
  using namespace korvan;
  if (!open_console()) {
    // Waiting for keys that cannot come would hang a script that started the editor.
    std::fprintf(
        stderr, "clusctl: the control values editor needs a terminal, and %s.\n",
        isatty(STDIN_FILENO) ? "this terminal cannot be used (check TERM)" : "standard input is not one");
    shut_down_console();
    return CLUSCTL_NO_TERMINAL;
  }
  // The editor ends the program itself.
  return run_program("clusctl", CLUSCTL_FAILURE, [&]() -> int { control_values_editor(argc > 1); });
}
