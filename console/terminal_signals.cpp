#include "console/terminal_signals.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>

namespace korvan {

namespace {

// Read by the signal handlers, so only plain data: whether the terminal is taken, the tty
// modes of the shell, and the bytes that put the terminal right.
volatile std::sig_atomic_t terminal_taken = 0;
int signal_output_fd = -1;
int signal_input_fd = -1;
termios shell_modes{};
bool have_shell_modes = false;
char signal_text[512];
std::size_t signal_text_length = 0;

// Signals that end the program from outside, and the crashes.
constexpr int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction crash_previous[std::size(CRASH_SIGNALS)];
// Lets the crash handler run when the stack itself has overflowed.
alignas(16) char crash_stack[64 * 1024];

const struct sigaction* previous_crash_action(int sig) {
  for (std::size_t i = 0; i < std::size(CRASH_SIGNALS); ++i) {
    if (CRASH_SIGNALS[i] == sig) return &crash_previous[i];
  }
  return nullptr;
}

// Async-signal-safe: the shell's tty modes and the bytes prepared beforehand.
void put_terminal_right() {
  if (!terminal_taken) return;
  terminal_taken = 0;
  if (have_shell_modes) tcsetattr(signal_input_fd, TCSANOW, &shell_modes);
  write_all(signal_output_fd, signal_text, signal_text_length);
}

// Puts the terminal right, then lets the signal take its course: the handler that was there
// before, if any, and then the default action (the end of the process, a core for a crash).
extern "C" void restore_on_signal(int sig, siginfo_t* info, void* context) {
  put_terminal_right();
  if (const struct sigaction* previous = previous_crash_action(sig)) {
    if ((previous->sa_flags & SA_SIGINFO) != 0) {
      if (previous->sa_sigaction != nullptr) previous->sa_sigaction(sig, info, context);
    } else if (previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN) {
      previous->sa_handler(sig);
    }
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  std::raise(sig);
}

void install_handler(int sig, int extra_flags) {
  struct sigaction action {};
  action.sa_sigaction = restore_on_signal;
  action.sa_flags = SA_SIGINFO | extra_flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

}  // namespace

void install_terminal_restore(int input_fd, int output_fd) {
  have_shell_modes = tcgetattr(input_fd, &shell_modes) == 0;
  signal_input_fd = input_fd;
  signal_output_fd = output_fd;
  for (int sig : TERMINATION_SIGNALS) {
    struct sigaction previous {};
    sigaction(sig, nullptr, &previous);
    // A signal the program was told to ignore (nohup) or already handles is left alone.
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
    install_handler(sig, 0);
  }
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t alternate{};
    alternate.ss_sp = crash_stack;
    alternate.ss_size = sizeof crash_stack;
    sigaltstack(&alternate, nullptr);
  }
  for (std::size_t i = 0; i < std::size(CRASH_SIGNALS); ++i) {
    struct sigaction& previous = crash_previous[i];
    sigaction(CRASH_SIGNALS[i], nullptr, &previous);
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction == restore_on_signal) continue;
    install_handler(CRASH_SIGNALS[i], SA_ONSTACK);
  }
}

void set_terminal_restore_text(std::string_view text) {
  text = text.substr(0, std::min(text.size(), sizeof signal_text));
  // No handler may see the bytes half copied.
  sigset_t block;
  sigset_t previous;
  sigemptyset(&block);
  for (int sig : TERMINATION_SIGNALS) sigaddset(&block, sig);
  sigaddset(&block, SIGABRT);
  sigprocmask(SIG_BLOCK, &block, &previous);
  std::memcpy(signal_text, text.data(), text.size());
  signal_text_length = text.size();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void set_terminal_taken(bool taken) { terminal_taken = taken ? 1 : 0; }

void write_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written <= 0) return;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

}  // namespace korvan
