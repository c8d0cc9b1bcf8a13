// Ending a program: every way out (the End key, an error screen, the end of a batch) throws
// ProgramEnd, which the program's main catches, so that the terminal is restored in one place
// and tests can observe the exit status.
#pragma once

namespace korvan {

// The status of a program whose terminal went away under it (a hang-up): none of the menu's
// option codes, and no error screen of the engine.
constexpr int TERMINAL_LOST_STATUS = 129;

struct ProgramEnd {
  int status;
};

[[noreturn]] inline void end_program(int status) { throw ProgramEnd{status}; }

}  // namespace korvan
