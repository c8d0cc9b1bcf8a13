#include "report/chart_frame.h"

#include "report/colour_difference.h"

namespace korvan {

const char* cluster_colour(int cluster) {
  if (cluster <= 0) return OUTLIER_COLOUR;
  return SEGMENT_COLOURS[static_cast<std::size_t>((cluster - 1) % static_cast<int>(SEGMENT_COLOURS.size()))];
}

const char* category_colour(int category) { return cluster_colour(category + 1); }

const char* text_colour_on(const char* fill) { return lab_of_hex(fill).lightness < 60.0 ? "#ffffff" : "#000000"; }

const char* colour_of(const SolutionColours& colours, int cluster) {
  if (cluster <= 0) return OUTLIER_COLOUR;
  const auto at = static_cast<std::size_t>(cluster - 1);
  return at < colours.size() ? colours[at] : cluster_colour(cluster);
}

void open_chart(SvgWriter& writer, const std::string& kind, double width, double height, const std::string& title,
                const std::string& description) {
  writer.open("svg", {{"class", "chart " + kind},
                      {"viewBox", "0 0 " + svg_number(width) + " " + svg_number(height)},
                      {"width", width},
                      {"height", height},
                      {"role", "img"},
                      {"aria-label", title + ". " + description}});
  writer.element("title", {}, title);
  writer.element("desc", {}, description);
}

std::string point_list(const std::vector<Point>& points) {
  std::string text;
  for (const Point& point : points) {
    if (!text.empty()) text += ' ';
    text += svg_number(point.x) + "," + svg_number(point.y);
  }
  return text;
}

}  // namespace korvan
