#include "console/console_session.h"

#include <unistd.h>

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

}  // namespace korvan
