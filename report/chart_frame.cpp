#include "report/chart_frame.h"

namespace korvan {

const char* cluster_colour(int cluster) {
  if (cluster <= 0) return OUTLIER_COLOUR;
  constexpr std::array<int, 7> order = {5, 1, 3, 7, 2, 6, 4};
  return SAFE_PALETTE[static_cast<std::size_t>(order[static_cast<std::size_t>((cluster - 1) % 7)])];
}

const char* category_colour(int category) { return cluster_colour(category + 1); }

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
