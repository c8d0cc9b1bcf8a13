// Giving the terminal back when a signal ends the program, a crash included: the handlers put
// back the shell's tty modes and write bytes prepared beforehand (reset colours and cursor, the
// cursor on a cleared bottom line), then let the signal take its course.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvan {

// Keeps the shell's tty modes of `input_fd` and installs the handlers, which write to
// `output_fd`. Signals the program ignores or already handles are left alone; a crash
// handler that was there first (a sanitizer's) is called after the terminal is put right.
void install_terminal_restore(int input_fd, int output_fd);

// The bytes a handler writes to put the terminal right (at most 512).
void set_terminal_restore_text(std::string_view text);

// Whether the terminal is in the program's modes, so that a signal must put it right.
void set_terminal_taken(bool taken);

// Writes every byte, stopping at an error; safe in a signal handler.
void write_all(int fd, const char* data, std::size_t length);

}  // namespace korvan
