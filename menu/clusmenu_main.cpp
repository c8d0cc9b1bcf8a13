// clusmenu: the main menu. Its exit status tells the launcher which option to start.
#include <unistd.h>

#include <cstdio>

#include "console/console_session.h"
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
  // The menu ends the program itself, its status the chosen option.
  const int status = run_program("clusmenu", MENU_NO_TERMINAL, []() -> int { main_menu(); });
  // The console also ends the program when the terminal goes away while it waits for a key;
  // that must not read as a chosen option.
  return isatty(STDIN_FILENO) ? status : MENU_NO_TERMINAL;
}
