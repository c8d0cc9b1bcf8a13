// Choosing how a program's screen is shown: on the terminal when standard input is one,
// otherwise headless (nothing drawn, every key wait answered at once with a blank).
#pragma once

#include <memory>

#include "console/screen.h"

namespace korvan {

std::unique_ptr<ConsoleBackend> make_headless_backend();
// The ncurses terminal; nullptr when the terminal cannot be set up.
std::unique_ptr<ConsoleBackend> make_terminal_backend();

// Installs the terminal back end when standard input is a terminal, else the headless one.
// Returns whether a terminal is in use.
bool open_console();

}  // namespace korvan
