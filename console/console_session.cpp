#include "console/console_session.h"

#include <unistd.h>

#include <cstdio>
#include <exception>

#include "console/program_end.h"

namespace korvan {

namespace {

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

}  // namespace

std::unique_ptr<ConsoleBackend> make_headless_backend() { return std::make_unique<HeadlessBackend>(); }

bool open_console() {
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
  } catch (const std::exception& error) {
    shut_down_console();
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return failure_status;
  }
  shut_down_console();
  return status;
}

int run_form(const char* program, const std::function<void()>& form) {
  if (!open_console()) {
    shut_down_console();
    std::fprintf(stderr, "%s: the form needs a terminal; without one, give the choices as options (%s --help).\n",
                 program, program);
    return 2;
  }
  return run_program(program, 1, [&] {
    form();
    return 0;
  });
}

}  // namespace korvan
