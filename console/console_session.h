// Choosing how a program's screen is shown: on the terminal when standard input is one,
// otherwise headless (nothing drawn, every key wait answered at once with a blank); and running
// a program's main so that the terminal is given back however it ends.
#pragma once

#include <functional>
#include <memory>

#include "console/screen.h"

namespace korvan {

std::unique_ptr<ConsoleBackend> make_headless_backend();
// The ncurses terminal; nullptr when the terminal cannot be set up.
std::unique_ptr<ConsoleBackend> make_terminal_backend();

// Installs the terminal back end when standard input is a terminal, else the headless one.
// Returns whether a terminal is in use.
bool open_console();

// What a program says, after "program: ", when its memory runs out.
constexpr const char* OUT_OF_MEMORY_TEXT = "Not enough memory to go on; the program stops here.";

// Runs the body of a program's main, then gives the terminal back. Returns the body's status, or
// the status the program was ended with (ProgramEnd); any other error is said on standard error
// as "program: what" and ends with `failure_status`. Memory running out (std::bad_alloc) is said
// as OUT_OF_MEMORY_TEXT, on the screen too while a terminal shows it (until a key is pressed),
// and ends with status 1.
int run_program(const char* program, int failure_status, const std::function<int()>& body);

// The whole of a companion's main: memory running out anywhere, on the screen or not, ends with
// "program: " OUT_OF_MEMORY_TEXT on standard error and status 1, never with an abort.
int run_within_memory(const char* program, const std::function<int()>& main_body);

// The form of a program that can also be given its choices as options: without a terminal it
// says so on standard error and returns 2; otherwise it runs the form as run_program does, an
// error ending with status 1.
int run_form(const char* program, const std::function<void()>& form);

}  // namespace korvan
