// Ending a program: every way out (the End key, an error screen, the end of a batch) throws
// ProgramEnd, which the program's main catches, so that the terminal is restored in one place
// and tests can observe the exit status.
#pragma once

namespace korvan {

struct ProgramEnd {
  int status;
};

[[noreturn]] inline void end_program(int status) { throw ProgramEnd{status}; }

}  // namespace korvan
