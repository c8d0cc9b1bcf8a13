// clusmenu: the main menu. Its exit status tells the launcher which option to start.
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "console/console_session.h"
#include "console/program_end.h"
#include "menu/main_menu.h"

int main() {
  using namespace korvan;
  if (!open_console()) {
    std::fprintf(stderr,
                 "clusmenu: the main menu needs a terminal, and %s.\n",
                 isatty(STDIN_FILENO) ? "this terminal cannot be used (check TERM)"
                                      : "standard input is not one");
    shut_down_console();
    return MENU_NO_TERMINAL;
  }
  int status = MENU_NO_TERMINAL;
  try {
    main_menu();
  } catch (const ProgramEnd& end) {
    status = end.status;
    // The console also ends the program when the terminal goes away while it waits for a
    // key; that must not read as a chosen option.
    if (!isatty(STDIN_FILENO)) status = MENU_NO_TERMINAL;
  } catch (const std::exception& error) {
    shut_down_console();
    std::fprintf(stderr, "clusmenu: %s\n", error.what());
    return MENU_NO_TERMINAL;
  }
  shut_down_console();
  return status;
}
