// The keys that every screen of the companion programs shares besides its own: F1 shows the
// screen's help page over it, and Esc leaves the screen. These pieces serve screens that wait for
// a single key, and screens drawn by code that reads its keys itself.
#pragma once

#include <cstdint>
#include <functional>

#include "console/screen.h"

namespace korvan {

// Shows a page over the screen (a function that draws it and waits for keys: a help page, a
// small screen of its own), then puts back the screen as it stood, cursor and all.
void page_over_screen(const std::function<void()>& show_help);

// A key for a screen that waits for one: F1 shows the help over the screen and waits again.
std::uint16_t get_key_with_help(const std::function<void()>& show_help);

// Thrown by the keys of EscapeLeaves when Esc is pressed.
struct EscapePressed {};

// While alive, every key read (by any code) goes through it: F1 shows the help over the screen
// and is not delivered, Esc throws EscapePressed for the screens' owner to catch, and any other
// key goes to `own_keys` first, which returns true for a key it has dealt with (not delivered).
class EscapeLeaves {
 public:
  explicit EscapeLeaves(const std::function<void()>& show_help,
                        const std::function<bool(std::uint16_t)>& own_keys = {});

 private:
  ScopedKeyFilter filter_;
};

}  // namespace korvan
