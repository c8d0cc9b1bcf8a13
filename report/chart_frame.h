// What every chart of the report shares: the colour-blind-safe palette, the plot box, and the
// frame of an inline <svg> with its title and text alternative.
#pragma once

#include <array>
#include <string>

#include "report/svg_writer.h"

namespace korvan {

// The eight colours of a palette chosen to stay distinguishable under the common kinds of colour
// blindness: black, orange, sky blue, bluish green, yellow, blue, vermillion, reddish purple.
inline constexpr std::array<const char*, 8> SAFE_PALETTE = {"#000000", "#E69F00", "#56B4E9", "#009E73",
                                                            "#F0E442", "#0072B2", "#D55E00", "#CC79A7"};
inline constexpr const char* OUTLIER_COLOUR = "#999999";

// Cluster 1, 2, ... in the palette's colours after black, the blue and orange that read best
// first; outliers (cluster 0) in grey.
const char* cluster_colour(int cluster);
// Category i (0-based) of a categorical variable.
const char* category_colour(int category);

// A rectangle of the drawing, in its user units.
struct ChartBox {
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// Opens <svg> with its view box, role and text alternative, then its <title> and <desc>; the
// chart is closed with writer.close(). `kind` becomes the class that tells the charts apart.
void open_chart(SvgWriter& writer, const std::string& kind, double width, double height, const std::string& title,
                const std::string& description);

// "x1,y1 x2,y2 ..." for a polyline.
std::string point_list(const std::vector<Point>& points);

}  // namespace korvan
