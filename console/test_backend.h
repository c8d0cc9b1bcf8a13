// The console's test back end: scripted keys in, the cells out. A test installs it, runs a
// screen of the system in-process, then reads the grid with screen_text() and friends.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

#include "console/screen.h"

namespace korvan {

// Thrown when a screen waits for a key that the script does not have: a test that forgot a
// key fails instead of hanging.
struct KeyScriptExhausted : std::runtime_error {
  KeyScriptExhausted() : std::runtime_error("the screen waited for a key that the script lacks") {}
};

class TestBackend final : public ConsoleBackend {
 public:
  struct Log {
    int beeps = 0;
    int video_resets = 0;
    int key_waits = 0;
    bool shut_down = false;
    std::vector<int> waits_ms;
    // The screen as it stood at each blocking key wait, in order.
    std::vector<ScreenState> screens_at_key_waits;
  };

  // Keys pressed while the program waits: each blocking key wait takes the next one. They are
  // not type-ahead, so flush_keys does not discard them and key_waiting does not see them.
  void press(std::uint16_t key) { pressed_.push_back(key); }
  // Keys already typed: key_waiting sees them and flush_keys discards them.
  void type_ahead(std::uint16_t key) { typed_.push_back(key); }
  // Whether this back end claims a terminal (the headless path is tested with false).
  void set_terminal(bool has) { terminal_ = has; }

  const Log& log() const { return *log_; }
  // The log stays readable after the console has dropped the back end.
  std::shared_ptr<Log> shared_log() const { return log_; }
  std::size_t keys_left() const { return pressed_.size() + typed_.size(); }

  bool has_terminal() const override { return terminal_; }
  void present(const ScreenState&) override {}
  std::uint16_t read_key(const ScreenState& screen) override {
    ++log_->key_waits;
    log_->screens_at_key_waits.push_back(screen);
    if (!typed_.empty()) return pop(typed_);
    if (!pressed_.empty()) return pop(pressed_);
    throw KeyScriptExhausted();
  }
  bool key_waiting(const ScreenState&) override { return !typed_.empty(); }
  void beep() override { ++log_->beeps; }
  void restore_video_mode() override { ++log_->video_resets; }
  void shut_down() override { log_->shut_down = true; }
  void wait_milliseconds(int milliseconds) override { log_->waits_ms.push_back(milliseconds); }

 private:
  static std::uint16_t pop(std::deque<std::uint16_t>& keys) {
    const std::uint16_t key = keys.front();
    keys.pop_front();
    return key;
  }
  std::deque<std::uint16_t> pressed_;
  std::deque<std::uint16_t> typed_;
  bool terminal_ = true;
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

}  // namespace korvan
