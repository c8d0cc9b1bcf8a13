// The help screens of the control values editor, one per topic, opened with F1.
#pragma once

#include <cstdint>

namespace korvan {

// Help topics: the menu, the run title, and field k (1 to 13) of the edit screen.
constexpr std::int16_t HELP_MENU = -2;
constexpr std::int16_t HELP_RUN_NAME = -1;

// Shows the topic's screen in the current screen colour, waits for one key (keys typed before
// it do not count) and returns it.
std::uint16_t show_help(std::int16_t topic);

}  // namespace korvan
