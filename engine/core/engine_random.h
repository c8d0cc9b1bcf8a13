// The engine's random generator: a linear congruential generator reseeded with the run number
// at the start of every k-cluster section, so that a run repeated on the same files draws
// the same numbers.
#pragma once

#include <cstdint>

namespace korvan {

class EngineRandom {
 public:
  static constexpr int MAX_DRAW = 32767;

  void seed(std::uint32_t value) { state_ = value; }
  // A number from 0 to 32767: bits 16 to 30 of the next state.
  int draw() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = 1;
};

}  // namespace korvan
