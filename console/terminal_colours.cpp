#include "console/terminal_colours.h"

#include <array>
#include <cstddef>

namespace korvan {

namespace {

// PC colour number (0..7) to the terminal's colour number.
constexpr std::array<short, 8> TERMINAL_COLOUR = {0, 4, 2, 6, 1, 5, 3, 7};

// Rough brightness of the 16 PC colours, for choosing reverse video without colours.
constexpr std::array<int, 16> PC_LUMA = {0, 19, 100, 119, 51, 70, 82, 170, 85, 104, 185, 204, 136, 155, 240, 255};

short pair_number(int foreground, int background, int colours_per_background) {
  return static_cast<short>(1 + background * colours_per_background + foreground);
}

int colours_per_background(ColourDepth depth) {
  return depth == ColourDepth::sixteen ? 16 : depth == ColourDepth::eight ? 8 : 0;
}

}  // namespace

ColourDepth colour_depth(int colours, int pairs) {
  if (colours >= 16 && pairs > 8 * 16) return ColourDepth::sixteen;
  if (colours >= 8 && pairs >= 8 * 8) return ColourDepth::eight;
  return ColourDepth::none;
}

std::vector<ColourPair> colour_pairs(ColourDepth depth, int pairs) {
  std::vector<ColourPair> result;
  const int per_background = colours_per_background(depth);
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < per_background; ++foreground) {
      const short pair = pair_number(foreground, background, per_background);
      if (pair >= pairs) continue;
      const auto terminal_foreground =
          static_cast<short>(TERMINAL_COLOUR[static_cast<std::size_t>(foreground & 7)] + (foreground & 8));
      result.push_back({pair, terminal_foreground, TERMINAL_COLOUR[static_cast<std::size_t>(background)]});
    }
  }
  return result;
}

CellLook look_of(std::uint8_t attribute, ColourDepth depth, int pairs) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;  // bit 7 would blink; it is ignored
  CellLook look;
  switch (depth) {
    case ColourDepth::none:
      look.reverse = PC_LUMA[static_cast<std::size_t>(background)] > PC_LUMA[static_cast<std::size_t>(foreground)];
      break;
    case ColourDepth::eight:
      look.pair = pair_number(foreground & 7, background, 8);
      look.bold = (foreground & 8) != 0;
      // A terminal with exactly 64 pairs lacks the last one (light grey on light grey);
      // keep the background and let the text show dark on it.
      if (look.pair >= pairs) look.pair = pair_number(0, background, 8);
      break;
    case ColourDepth::sixteen:
      look.pair = pair_number(foreground, background, 16);
      break;
  }
  return look;
}

}  // namespace korvan
