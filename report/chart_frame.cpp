/*
 * Supplies what the charts share: cluster and category colours, a text colour readable on a fill,
 * the opening of an svg element with its title and description, and variable labels wrapped to a
 * fixed width. Widths are estimated per character from its UTF-8 lead byte. label_lines wraps and
 * cuts a label with these estimates, and variable_row_height and draw_variable_label both use it,
 * so a row's height matches the lines drawn in it.
 */
#include "report/chart_frame.h"

#include <algorithm>

#include "report/colour_difference.h"

namespace korvan {

const char* cluster_colour(int cluster) {
  // Clusters 0 and below take the outlier colour. Above that the palette repeats, so cluster n
  // plus the palette size gets cluster n's colour.
  if (cluster <= 0) return OUTLIER_COLOUR;
  return SEGMENT_COLOURS[static_cast<std::size_t>((cluster - 1) % static_cast<int>(SEGMENT_COLOURS.size()))];
}

// Categories are 0-based, so category 0 takes cluster 1's colour.
const char* category_colour(int category) { return cluster_colour(category + 1); }

const char* text_colour_on(const char* fill) { return lab_of_hex(fill).lightness < 60.0 ? "#ffffff" : "#000000"; }

const char* colour_of(const SolutionColours& colours, int cluster) {
  if (cluster <= 0) return OUTLIER_COLOUR;
  const auto at = static_cast<std::size_t>(cluster - 1);
  // The solution's own colour list wins where it covers the cluster; clusters beyond it fall back
  // to the palette.
  return at < colours.size() ? colours[at] : cluster_colour(cluster);
}

void open_chart(SvgWriter& writer, const std::string& kind, double width, double height, const std::string& title,
                const std::string& description) {
  // The svg element is left open for the caller to fill and close; aria-label joins the title and
  // the description.
  writer.open("svg", {{"class", "chart " + kind},
                      {"viewBox", "0 0 " + svg_number(width) + " " + svg_number(height)},
                      {"width", width},
                      {"height", height},
                      {"role", "img"},
                      {"aria-label", title + ". " + description}});
  writer.element("title", {}, title);
  writer.element("desc", {}, description);
}

namespace {

constexpr double LABEL_FONT_SIZE = 11;
const std::string ELLIPSIS = "\u2026";

// The width of one character in ems, from its first byte: a question text is UTF-8.
double character_width(unsigned char lead) {
  // Lead bytes from 0xE0 begin three- and four-byte characters; other bytes from 0x80 begin
  // two-byte ones.
  if (lead >= 0xE0) return 1.0;   // CJK and the like
  if (lead >= 0x80) return 0.79;  // accented letters, Greek, Cyrillic
  switch (lead) {
    case ' ': case '.': case ',': case ':': case ';': case '\'': case '!': case '|': return 0.32;
    case 'i': case 'j': case 'l': case 'I': return 0.3;
    case 'f': case 't': case 'r': case '-': case '(': case ')': return 0.42;
    case 'm': case 'W': return 0.99;
    case 'w': case 'M': return 0.87;
    default: return lead >= 'A' && lead <= 'Z' ? 0.79 : 0.64;
  }
}

bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes of `text` from `at` that fit in `room`, whole characters only; at least one character.
std::size_t bytes_that_fit(const std::string& text, std::size_t at, double room) {
  double width = 0.0;
  std::size_t end = at;
  while (end < text.size()) {
    std::size_t next = end + 1;
    while (next < text.size() && continues_character(text[next])) ++next;
    width += character_width(static_cast<unsigned char>(text[end])) * LABEL_FONT_SIZE;
    // The first character is always taken, even when wider than room, so each piece advances: a
    // 'W' of 0.99 × 11 = 10.89 in room 10 is still taken alone.
    if (width > room && end > at) break;
    end = next;
  }
  return end - at;
}

// The lines of a label, and whether it had to be cut short.
std::vector<std::string> label_lines(const std::string& label, bool& cut) {
  // The words, a word wider than a line in pieces of a line each.
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < label.size();) {
    // Words split at each single space; runs of spaces give empty words, which add no pieces.
    const std::size_t blank = std::min(label.find(' ', at), label.size());
    const std::string word = label.substr(at, blank - at);
    at = blank + 1;
    for (std::size_t from = 0; from < word.size();) {
      const std::size_t length = bytes_that_fit(word, from, VARIABLE_LABEL_WIDTH);
      pieces.push_back(word.substr(from, length));
      from += length;
    }
  }
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& piece : pieces) {
    if (line.empty()) {
      line = piece;
    } else if (variable_label_width(line + " " + piece) <= VARIABLE_LABEL_WIDTH) {
      line += " " + piece;
    } else {
      lines.push_back(line);
      line = piece;
    }
  }
  if (!line.empty()) lines.push_back(line);
  cut = lines.size() > VARIABLE_LABEL_LINES;
  if (cut) {
    lines.resize(VARIABLE_LABEL_LINES);
    std::string& last = lines.back();
    // Whole characters are dropped from the end until the line plus the ellipsis fits; trailing
    // spaces then go, so the ellipsis follows the text.
    while (!last.empty() && variable_label_width(last + ELLIPSIS) > VARIABLE_LABEL_WIDTH) {
      while (!last.empty() && continues_character(last.back())) last.pop_back();
      if (!last.empty()) last.pop_back();
    }
    last.erase(last.find_last_not_of(' ') + 1);
    last += ELLIPSIS;
  }
  // An empty label still yields one empty line, so callers always get at least one line.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace

double variable_label_width(const std::string& text) {
  double ems = 0.0;
  for (const char c : text) {
    // Only lead bytes count, so each character is measured once: "Age" is 0.79 + 0.64 + 0.64 =
    // 2.07 em, 22.77 wide.
    if (!continues_character(c)) ems += character_width(static_cast<unsigned char>(c));
  }
  return ems * LABEL_FONT_SIZE;
}

std::vector<std::string> variable_label_lines(const std::string& label) {
  bool cut = false;
  return label_lines(label, cut);
}

double variable_row_height(const std::vector<std::string>& labels, double least) {
  std::size_t most = 1;
  for (const std::string& label : labels) most = std::max(most, variable_label_lines(label).size());
  // Every row gets room for the most lines any label needs, plus 9, and never less than least.
  return std::max(least, static_cast<double>(most) * VARIABLE_LABEL_LINE_HEIGHT + 9);
}

void draw_variable_label(SvgWriter& writer, const std::string& label, double x, double middle, const char* anchor) {
  bool cut = false;
  const std::vector<std::string> lines = label_lines(label, cut);
  // Centres the block on middle: with three lines, the first baseline sits one line height above
  // middle + 4.
  const double first = middle + 4 - (static_cast<double>(lines.size()) - 1) * VARIABLE_LABEL_LINE_HEIGHT / 2;
  writer.open("text", {{"class", "variable-label"}, {"x", x}, {"y", first}, {"text-anchor", anchor}});
  for (std::size_t i = 0; i < lines.size(); ++i) {
    writer.element("tspan", {{"x", x}, {"y", first + static_cast<double>(i) * VARIABLE_LABEL_LINE_HEIGHT}}, lines[i]);
  }
  // A cut label carries its full text as a title.
  if (cut) writer.element("title", {}, label);
  writer.close();
}

std::string point_list(const std::vector<Point>& points) {
  std::string text;
  for (const Point& point : points) {
    if (!text.empty()) text += ' ';
    // Produces "x,y x,y", the form of an SVG points attribute.
    text += svg_number(point.x) + "," + svg_number(point.y);
  }
  return text;
}

}  // namespace korvan
