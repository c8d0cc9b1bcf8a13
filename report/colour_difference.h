// How different two colours look: CIE L*a*b* of an sRGB colour (D65 white) and the CIEDE2000
// colour difference between two, by which the report's segment colours were chosen and are
// checked to stay apart.
#pragma once

#include <string_view>

namespace korvan {

struct LabColour {
  double lightness = 0.0;  // L*
  double a = 0.0;          // a*
  double b = 0.0;          // b*
};

// "#rrggbb" (either case) as L*a*b*; throws std::invalid_argument for anything else.
LabColour lab_of_hex(std::string_view hex);

// The CIEDE2000 difference, with the parametric factors kL = kC = kH = 1.
double ciede2000(const LabColour& first, const LabColour& second);

}  // namespace korvan
