// What every chart of the report shares: the segments' colours, the plot box, and the frame of an
// inline <svg> with its title and text alternative.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "report/svg_writer.h"

namespace korvan {

// Ten segment colours and the outliers' grey, as far apart as a choice among the colours of
// established chart palettes allows: every two of the eleven are at least 22 apart in CIEDE2000
// (the report's tests hold them to it), each colour the farthest from those before it, so that
// a solution of few clusters gets the most distinct. Colour is never a segment's only mark: its
// number stands beside it wherever it is drawn.
inline constexpr std::array<const char*, 10> SEGMENT_COLOURS = {"#0072B2", "#882255", "#117733", "#CC3311", "#F28E2B",
                                                                "#FF9DA7", "#9467BD", "#999933", "#33BBEE", "#44AA99"};
inline constexpr const char* OUTLIER_COLOUR = "#999999";
inline constexpr double LEAST_SEGMENT_COLOUR_DIFFERENCE = 22.0;

// Cluster 1, 2, ... in the segment colours by number; outliers (cluster 0) in grey.
const char* cluster_colour(int cluster);
// Category i (0-based) of a categorical variable.
const char* category_colour(int category);
// Black or white, whichever reads better on `fill` (a segment colour or the grey).
const char* text_colour_on(const char* fill);

// A solution's clusters in their colours: [c - 1] the colour of cluster c. The report colours a
// segment by its lineage (segment_tree.h), so the same respondents keep their colour from one
// solution to the next; an empty list colours by number.
using SolutionColours = std::vector<const char*>;
// The colour of cluster c (0 the outliers) in `colours`.
const char* colour_of(const SolutionColours& colours, int cluster);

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
