// Key scripts for the screens of clusprep and cluslab.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

namespace korvan::testing {

class KeyScriptTest : public ConsoleTest {
 protected:
  void press(const std::vector<std::uint16_t>& keys_in_order) {
    for (std::uint16_t key : keys_in_order) keys().press(key);
  }
  void type(const std::string& text) {
    for (char c : text) keys().press(static_cast<std::uint16_t>(c));
  }
  const std::vector<ScreenState>& screens() { return keys().log().screens_at_key_waits; }
  // The screen at the first key wait that shows `text`.
  const ScreenState& screen_showing(const std::string& text) {
    for (const ScreenState& screen : screens()) {
      if (screen_text(screen).find(text) != std::string::npos) return screen;
    }
    ADD_FAILURE() << "no screen showed " << text;
    return console_state();
  }
  TempFolder folder_;
};

}  // namespace korvan::testing
