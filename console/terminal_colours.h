// The screen's PC attributes (foreground 0..15, background 0..7) on a terminal's colours: which
// colour pairs to set up for what the terminal offers, and how each attribute shows.
#pragma once

#include <cstdint>
#include <vector>

namespace korvan {

// none: reverse video where the background is the brighter; eight: eight colours, the bright
// foregrounds bold; sixteen: every PC colour.
enum class ColourDepth { none, eight, sixteen };

// What a terminal of `colours` colours and `pairs` colour pairs can show.
ColourDepth colour_depth(int colours, int pairs);

// A colour pair to set up, in the terminal's colour numbers (black, red, green, yellow, blue,
// magenta, cyan, white, and 8 more for their bright forms).
struct ColourPair {
  short number;
  short foreground;
  short background;
};
// Pair 0 is left to the terminal's own colours, for whatever lies outside the grid.
std::vector<ColourPair> colour_pairs(ColourDepth depth, int pairs);

struct CellLook {
  short pair = 0;
  bool bold = false;
  bool reverse = false;
};
CellLook look_of(std::uint8_t attribute, ColourDepth depth, int pairs);

}  // namespace korvan
