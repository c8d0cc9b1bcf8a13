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

// A variable's label beside a chart's rows, where a question text may be long: in lines no wider
// than VARIABLE_LABEL_WIDTH, broken at blanks (a word wider than a line inside it), at most
// VARIABLE_LABEL_LINES of them, the last ending in "\u2026" where the text goes on.
inline constexpr double VARIABLE_LABEL_WIDTH = 200;  // of the 206 beside the heat table's rows
inline constexpr std::size_t VARIABLE_LABEL_LINES = 5;
inline constexpr double VARIABLE_LABEL_LINE_HEIGHT = 13;
// How wide a text is drawn at the labels' size (11), by a generous width per character (those of
// the widest common sans-serif face): the reader's browser chooses the face.
double variable_label_width(const std::string& text);
std::vector<std::string> variable_label_lines(const std::string& label);
// The height of a chart's rows: room for the lines of the longest of `labels`, at least `least`.
double variable_row_height(const std::vector<std::string>& labels, double least);
// The label as a <text class="variable-label"> of one <tspan> per line, the lines centred on
// `middle`, anchored at `x` by `anchor`; a label cut short has its whole text as a tooltip.
void draw_variable_label(SvgWriter& writer, const std::string& label, double x, double middle, const char* anchor);

// "x1,y1 x2,y2 ..." for a polyline.
std::string point_list(const std::vector<Point>& points);

}  // namespace korvan
