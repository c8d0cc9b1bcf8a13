// Standard output of the companions' command lines (clusprep, clustab, clusprof), checked: the
// summaries and tables they print are their result, so a write that fails (a full disk, a pipe
// whose reader has gone) is said on standard error and ends with status 1, never with status 0.
// SIGPIPE is ignored while they run, so that a closed pipe is an error to report (EPIPE) rather
// than a silent death.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include "cli/command_line.h"

namespace korvan {

// Why the first write to standard output failed; 0 while none has. The stream's buffering can
// carry a failure on to a later write, so each write keeps its own reason.
inline int standard_output_error = 0;

// Prints text on standard output, as the command lines print their results.
inline void print_output(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && standard_output_error == 0) {
    standard_output_error = errno;
  }
}

// Runs a command line and returns its status; when that is 0 but standard output could not be
// written whole, says so as "program: Cannot write to standard output: why." and returns
// COMMAND_REFUSED. A command that already failed has said why: its status stands.
inline int with_checked_output(const char* program, const std::function<int()>& command) {
  std::signal(SIGPIPE, SIG_IGN);
  const int status = command();
  errno = 0;
  if (std::fflush(stdout) != 0 && standard_output_error == 0) standard_output_error = errno;
  std::cout.flush();  // what CLI11 printed; the stream writes through to stdout
  if (status != 0 || (!std::ferror(stdout) && !std::cout.fail())) return status;
  std::fprintf(stderr, "%s: Cannot write to standard output: %s.\n", program,
               standard_output_error != 0 ? std::strerror(standard_output_error) : "write failed");
  return COMMAND_REFUSED;
}

}  // namespace korvan
