/*
 * The keys every screen shares: F1 draws a help page over the saved screen state and then puts it
 * back, and Esc throws EscapePressed for the screens' owner to catch.
 */
#include "console/screen_help.h"

namespace korvan {

void page_over_screen(const std::function<void()>& show_help) {
  const ScreenState saved = console_state();
  show_help();
  put_screen_back(saved);
}

std::uint16_t get_key_with_help(const std::function<void()>& show_help) {
  for (;;) {
    const std::uint16_t key = get_key();
    if (key != KEY_F1) return key;
    page_over_screen(show_help);
  }
}

EscapeLeaves::EscapeLeaves(const std::function<void()>& show_help, const std::function<bool(std::uint16_t)>& own_keys)
    : filter_([show_help, own_keys](std::uint16_t key) -> std::uint16_t {
        if (key == KEY_ESC) throw EscapePressed{};
        if (key == KEY_F1) {
          page_over_screen(show_help);
          return 0;
        }
        // Keys that own_keys handles return 0, as F1 does; with no own_keys given, the empty
        // function tests false and the key passes unchanged.
        return own_keys && own_keys(key) ? 0 : key;
      }) {}

}  // namespace korvan
