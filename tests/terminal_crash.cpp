// Crashes on purpose while the terminal is in use, so that a test can watch from outside that
// the terminal is given back: paints a screen, waits for a key, then dies of the crash named
// on its command line (segv, bus, fpe, ill or abrt).
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console_session.h"
#include "console/screen.h"

namespace {

[[noreturn]] void crash(const char* kind) {
  if (std::strcmp(kind, "segv") == 0) {
    // A store to an address no program maps: a genuine fault, not a raised signal.
    volatile int* volatile nowhere = reinterpret_cast<int*>(std::uintptr_t{64});
    *nowhere = 1;
  } else if (std::strcmp(kind, "ill") == 0) {
    __builtin_trap();
  } else if (std::strcmp(kind, "bus") == 0) {
    std::raise(SIGBUS);
  } else if (std::strcmp(kind, "fpe") == 0) {
    std::raise(SIGFPE);
  }
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korvan;
  if (argc != 2 || !open_console()) {
    std::fprintf(stderr, "usage on a terminal: terminal_crash segv|bus|fpe|ill|abrt\n");
    return 2;
  }
  screen_color = 0x1F;
  clear_screen();
  set_cursor(5, 10);
  screen_printf("Crash test (%s): press a key", argv[1]);
  fill_attribute(ATTRIBUTE_REVERSE, 25, 1, 25, 80);
  set_cursor_shape(CURSOR_HIDDEN_KIND, 0, 13);
  get_key();
  crash(argv[1]);
}
