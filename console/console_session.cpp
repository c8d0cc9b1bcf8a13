/*
 * Picks the terminal back end or a headless one, and wraps a program's body so the console is shut
 * down however it ends. run_program turns ProgramEnd into its status and std::bad_alloc into the
 * out-of-memory message with status 1, drawing it on screen first when it can. Any other exception
 * is printed and ends with the caller's failure status. run_form first needs open_console to find
 * a terminal; run_within_memory catches only std::bad_alloc.
 */
#include "console/console_session.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>

#include "console/program_end.h"

namespace korvan {

namespace {

// Every method does nothing. read_key answers a blank at once and key_waiting says none, so a wait
// for a key never blocks.
class HeadlessBackend final : public ConsoleBackend {
 public:
  bool has_terminal() const override { return false; }
  void present(const ScreenState&) override {}
  std::uint16_t read_key(const ScreenState&) override { return ' '; }
  bool key_waiting(const ScreenState&) override { return false; }
  void beep() override {}
  void restore_video_mode() override {}
  void shut_down() override {}
  void wait_milliseconds(int) override {}
};

void say_out_of_memory(const char* program) {
  std::fprintf(stderr, "%s: %s\n", program, OUT_OF_MEMORY_TEXT);
}

// The unwinding has given back what the work held: a few cells of the grid can be drawn.
void show_out_of_memory(const char* program) {
  if (!console_has_terminal()) return;
  clear_screen();
  set_cursor(11, 2);
  screen_printf("%s: %s", program, OUT_OF_MEMORY_TEXT);
  set_cursor(13, 2);
  screen_printf("Press any key to end.");
  present_screen();
  get_key();
}

}  // namespace

std::unique_ptr<ConsoleBackend> make_headless_backend() { return std::make_unique<HeadlessBackend>(); }

// Only std::bad_alloc is caught here; any other exception passes on to the caller. The console is
// shut down before the message is printed.
int run_within_memory(const char* program, const std::function<int()>& main_body) {
  try {
    return main_body();
  } catch (const std::bad_alloc&) {
    shut_down_console();
    say_out_of_memory(program);
    return 1;
  }
}

bool open_console() {
  // The terminal back end is tried only when standard input is a terminal. If it returns nullptr,
  // the headless one is installed and false is returned.
  if (isatty(STDIN_FILENO)) {
    if (auto terminal = make_terminal_backend()) {
      install_console_backend(std::move(terminal));
      return true;
    }
  }
  install_console_backend(make_headless_backend());
  return false;
}

int run_program(const char* program, int failure_status, const std::function<int()>& body) {
  int status = 0;
  try {
    status = body();
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const std::bad_alloc&) {
    try {
      show_out_of_memory(program);
    } catch (...) {
      // The screen could not be drawn or read: standard error still says it.
    }
    // Shut down after the screen message and before writing to standard error.
    shut_down_console();
    say_out_of_memory(program);
    return 1;
  } catch (const std::exception& error) {
    shut_down_console();
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return failure_status;
  }
  // Reached both after a normal return and after ProgramEnd.
  shut_down_console();
  return status;
}

int run_form(const char* program, const std::function<void()>& form) {
  if (!open_console()) {
    // open_console has installed the headless back end even when it returns false, so it is shut
    // down before the message.
    shut_down_console();
    std::fprintf(stderr, "%s: the form needs a terminal; without one, give the choices as options (%s --help).\n",
                 program, program);
    return 2;
  }
  // The form's own status is always 0; a failure comes only from an exception, which run_program
  // turns into status 1.
  return run_program(program, 1, [&] {
    form();
    return 0;
  });
}

}  // namespace korvan
