// The geometry of the report's charts on small inputs, positions worked out by hand, and what
// their drawings hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "report/category_bars.h"
#include "report/colour_difference.h"
#include "report/heat_table.h"
#include "report/segment_tree.h"
#include "report/size_bars.h"
#include "report/snake_chart.h"
#include "report/which_k_chart.h"

namespace korvan {
namespace {

constexpr double NEAR = 1e-9;

void expect_box(const ChartBox& box, double left, double top, double width, double height) {
  EXPECT_NEAR(box.left, left, NEAR);
  EXPECT_NEAR(box.top, top, NEAR);
  EXPECT_NEAR(box.width, width, NEAR);
  EXPECT_NEAR(box.height, height, NEAR);
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Two variables, two clusters: deviations (1, -0.5) and (-1, 0.5); F 2 and 5.
SectionFigures two_by_two() {
  SectionFigures section;
  section.clusters = 2;
  section.sizes = {3, 1};
  section.means = {{3, 1}, {1, 2}};
  section.grand_means = {2, 1.5};
  section.f_ratios = {2, 5};
  return section;
}

TEST(WhichKChartTest, PlacesSolutionsInSlotsAndBreaksLinesWhereAFigureIsMissing) {
  SolutionOverview overview;
  overview.respondents = 600;
  overview.min_cluster_size = 30;  // 5 %
  SolutionOverviewRow two;
  two.clusters = 2;
  two.reproducibility = 80;
  two.mean_agreement = 70;
  two.variance_explained = 40;
  two.smallest_percent = 10;
  SolutionOverviewRow three = two;
  three.clusters = 3;
  three.reproducibility.reset();  // one replication
  three.mean_agreement.reset();
  three.variance_explained = 50;
  three.smallest_percent = 4;
  three.marked = true;
  SolutionOverviewRow four = two;
  four.clusters = 4;
  four.reproducibility = 120;  // held to the top
  overview.rows = {two, three, four};

  // Slots of 100 / 3 across x 0 to 100; y 100 at 0 % and 0 at 100 %.
  const WhichKGeometry geometry = which_k_geometry(overview, ChartBox{0, 0, 100, 100});
  ASSERT_EQ(geometry.x.size(), 3u);
  EXPECT_NEAR(geometry.x[0], 50.0 / 3, NEAR);
  EXPECT_NEAR(geometry.x[2], 250.0 / 3, NEAR);
  const auto& reproducibility = geometry.lines[REPRODUCIBILITY_SERIES];
  ASSERT_EQ(reproducibility.size(), 2u);  // broken at k = 3
  ASSERT_EQ(reproducibility[0].size(), 1u);
  EXPECT_NEAR(reproducibility[0][0].y, 20, NEAR);
  EXPECT_NEAR(reproducibility[1][0].y, 0, NEAR);
  ASSERT_EQ(geometry.lines[EXPLAINED_SERIES].size(), 1u);
  ASSERT_EQ(geometry.lines[EXPLAINED_SERIES][0].size(), 3u);
  EXPECT_NEAR(geometry.lines[EXPLAINED_SERIES][0][1].x, 50, NEAR);
  EXPECT_NEAR(geometry.lines[EXPLAINED_SERIES][0][1].y, 50, NEAR);
  // Bars a third of a slot wide, centred, from the axis up to the share.
  ASSERT_EQ(geometry.bars.size(), 3u);
  expect_box(geometry.bars[0].box, 50.0 / 3 - 100.0 / 18, 90, 100.0 / 9, 10);
  expect_box(geometry.bars[1].box, 50 - 100.0 / 18, 96, 100.0 / 9, 4);
  EXPECT_FALSE(geometry.bars[0].marked);
  EXPECT_TRUE(geometry.bars[1].marked);
  EXPECT_NEAR(geometry.reference_percent, 5, NEAR);
  EXPECT_NEAR(geometry.reference_y, 95, NEAR);

  SvgWriter writer;
  draw_which_k_chart(writer, overview);
  const std::string svg = writer.finish();
  EXPECT_EQ(count_of(svg, "<polyline class=\"line\""), 5u);  // 2 + 2 + 1 runs
  EXPECT_EQ(count_of(svg, "class=\"bar marked\""), 1u);
  EXPECT_EQ(count_of(svg, "<path class=\"mark\""), 1u);
  EXPECT_EQ(count_of(svg, "<title>"), 4u);  // the chart's and a bar's each
  EXPECT_NE(svg.find("3 clusters: reproducibility none, agreement none, explained 50.00, smallest 0 (4.00%), marked"), std::string::npos);
}

RunRecord two_solutions() {
  RunRecord record;
  SectionFigures two;
  two.clusters = 2;
  two.sizes = {38, 2};
  SectionFigures three;
  three.clusters = 3;
  three.sizes = {37, 1, 1};
  three.outliers = 1;
  // Rows: the outliers of 2, cluster 1, cluster 2; columns: outliers, clusters 1 to 3.
  three.previous_table = {{0, 0, 0, 0}, {1, 37, 0, 0}, {0, 0, 1, 1}};
  record.sections = {two, three};
  return record;
}

TEST(SegmentTreeTest, SizesNodesByRespondentsAndStacksBandsInClusterOrder) {
  TreeLayout layout;
  layout.area = {0, 0, 100, 0};
  layout.node_height = 10;
  layout.band_height = 30;
  layout.node_gap = 4;
  // 40 respondents a row; the widest row has 4 nodes, 3 gaps: (100 - 12) / 40 = 2.2 a respondent.
  const TreeGeometry geometry = segment_tree_geometry(two_solutions(), layout);
  EXPECT_NEAR(geometry.scale, 2.2, NEAR);
  ASSERT_EQ(geometry.rows.size(), 2u);
  ASSERT_EQ(geometry.rows[0].size(), 2u);  // no outliers: no node for them
  // 83.6 + 4 + 4.4 = 92, centred from 4.
  expect_box(geometry.rows[0][0].box, 4, 0, 83.6, 10);
  expect_box(geometry.rows[0][1].box, 91.6, 0, 4.4, 10);
  ASSERT_EQ(geometry.rows[1].size(), 4u);
  expect_box(geometry.rows[1][0].box, 0, 40, 81.4, 10);
  expect_box(geometry.rows[1][2].box, 91.6, 40, 2.2, 10);
  EXPECT_EQ(geometry.rows[1][3].cluster, 0);
  expect_box(geometry.rows[1][3].box, 97.8, 40, 2.2, 10);
  EXPECT_NEAR(geometry.bottom, 50, NEAR);

  ASSERT_EQ(geometry.bands.size(), 4u);
  const struct {
    int from, to, count;
    double from_x, to_x;
    bool faint;
  } expected[] = {
      {1, 1, 37, 4, 0, false},
      {1, 0, 1, 85.4, 97.8, true},  // 1 of 38 is under 5 %
      {2, 2, 1, 91.6, 85.4, false},
      {2, 3, 1, 93.8, 91.6, false},
  };
  for (std::size_t i = 0; i < geometry.bands.size(); ++i) {
    const TreeBand& band = geometry.bands[i];
    EXPECT_EQ(band.from_cluster, expected[i].from) << i;
    EXPECT_EQ(band.to_cluster, expected[i].to) << i;
    EXPECT_EQ(band.count, expected[i].count) << i;
    EXPECT_NEAR(band.width, 2.2 * expected[i].count, NEAR) << i;
    EXPECT_NEAR(band.from.x, expected[i].from_x, NEAR) << i;
    EXPECT_NEAR(band.from.y, 10, NEAR) << i;
    EXPECT_NEAR(band.to.x, expected[i].to_x, NEAR) << i;
    EXPECT_NEAR(band.to.y, 40, NEAR) << i;
    EXPECT_EQ(band.faint, expected[i].faint) << i;
  }

  SvgWriter writer;
  draw_segment_tree(writer, two_solutions());
  const std::string svg = writer.finish();
  EXPECT_EQ(count_of(svg, "<rect class=\"node"), 6u);
  EXPECT_EQ(count_of(svg, "<path class=\"band"), 4u);
  EXPECT_EQ(count_of(svg, "<path class=\"band faint\""), 1u);
}

TEST(SnakeChartTest, ScalesDeviationsToTheLargestEitherWay) {
  const SnakeGeometry geometry = snake_geometry(two_by_two(), ChartBox{0, 0, 100, 40});
  EXPECT_NEAR(geometry.zero_x, 50, NEAR);
  EXPECT_NEAR(geometry.largest, 1, NEAR);
  ASSERT_EQ(geometry.row_y.size(), 2u);
  EXPECT_NEAR(geometry.row_y[0], 10, NEAR);
  EXPECT_NEAR(geometry.row_y[1], 30, NEAR);
  ASSERT_EQ(geometry.lines.size(), 2u);
  EXPECT_NEAR(geometry.lines[0][0].x, 100, NEAR);
  EXPECT_NEAR(geometry.lines[0][1].x, 25, NEAR);
  EXPECT_NEAR(geometry.lines[1][0].x, 0, NEAR);
  EXPECT_NEAR(geometry.lines[1][1].x, 75, NEAR);

  // Every cluster at its grand mean: all on the zero line, no division by zero.
  SectionFigures flat = two_by_two();
  flat.means = {{2, 1.5}, {2, 1.5}};
  const SnakeGeometry level = snake_geometry(flat, ChartBox{0, 0, 100, 40});
  EXPECT_NEAR(level.lines[1][1].x, 50, NEAR);

  SvgWriter writer;
  draw_snake_chart(writer, two_by_two(), {"Price", "Quality & <taste>"});
  const std::string svg = writer.finish();
  EXPECT_EQ(count_of(svg, "<polyline class=\"line\""), 2u);
  EXPECT_EQ(count_of(svg, "class=\"zero\""), 1u);
  EXPECT_NE(svg.find("Quality &amp; &lt;taste&gt; -0.50"), std::string::npos);
  // Each line carries its cluster's number at both ends.
  EXPECT_EQ(count_of(svg, "class=\"line-label\""), 4u);

  // The record's own deviations, as the main report prints them, over the difference of the
  // rounded means: 3 - 2 would say 1.00 where the engine's unrounded means gave 1.01.
  SectionFigures exact = two_by_two();
  exact.deviations = {{1.01, -0.5}, {-1, 0.5}};
  EXPECT_NEAR(deviation(exact, 0, 0), 1.01, NEAR);
  EXPECT_NEAR(deviation(two_by_two(), 0, 0), 1.0, NEAR);
  SvgWriter exact_writer;
  draw_snake_chart(exact_writer, exact, {"Price", "Quality"});
  EXPECT_NE(exact_writer.finish().find("Price +1.01"), std::string::npos);
}

// From seven clusters on, a panel per cluster: its bars from its own zero line, on the scale of
// the largest deviation, headed by the cluster's number.
TEST(SnakeChartTest, ManyClustersGetAPanelEach) {
  const std::vector<SnakePanel> panels = snake_panels(two_by_two(), ChartBox{0, 0, 100, 40});
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_NEAR(panels[0].zero_x, 25, NEAR);
  EXPECT_NEAR(panels[1].zero_x, 75, NEAR);
  ASSERT_EQ(panels[0].bars.size(), 2u);
  expect_box(panels[0].bars[0], 25, 4, 22, 12);    // +1, the largest: half the panel less the gap
  expect_box(panels[0].bars[1], 14, 24, 11, 12);   // -0.5
  expect_box(panels[1].bars[0], 53, 4, 22, 12);    // -1

  SectionFigures seven;
  seven.clusters = 7;
  seven.grand_means = {0, 0};
  seven.f_ratios = {1, 1};
  for (int c = 1; c <= 7; ++c) {
    seven.sizes.push_back(c);
    seven.means.push_back({c * 0.1, -c * 0.1});
  }
  SvgWriter writer;
  draw_snake_chart(writer, seven, {"Price", "Quality"});
  const std::string svg = writer.finish();
  EXPECT_EQ(count_of(svg, "<g class=\"panel\""), 7u);
  EXPECT_EQ(count_of(svg, "class=\"deviation\""), 14u);
  EXPECT_EQ(count_of(svg, "<polyline"), 0u);
  EXPECT_NE(svg.find(">7</text>"), std::string::npos);
}

TEST(HeatTableTest, ShadesMeansByDeviationAndRanksVariablesByF) {
  SectionFigures ties = two_by_two();
  ties.f_ratios = {1, 3, 3, 2};
  EXPECT_EQ(variables_by_f(ties), (std::vector<std::size_t>{1, 2, 3, 0}));
  // An infinite F ratio comes first, an undefined one last.
  ties.f_ratios = {1, std::nan(""), std::numeric_limits<double>::infinity(), 2};
  EXPECT_EQ(variables_by_f(ties), (std::vector<std::size_t>{2, 3, 0, 1}));

  // Label column 40, then three columns of 30 (two clusters and F), rows of 10.
  const HeatGeometry geometry = heat_table_geometry(two_by_two(), ChartBox{0, 0, 130, 20}, 40);
  EXPECT_NEAR(geometry.row_height, 10, NEAR);
  EXPECT_NEAR(geometry.f_x, 100, NEAR);
  ASSERT_EQ(geometry.rows.size(), 2u);
  EXPECT_EQ(geometry.rows[0].rank_by_f, 1);
  EXPECT_EQ(geometry.rows[1].rank_by_f, 0);
  ASSERT_EQ(geometry.cells.size(), 4u);
  expect_box(geometry.cells[0].box, 40, 0, 30, 10);  // variable 1, cluster 1
  EXPECT_TRUE(geometry.cells[0].above);
  EXPECT_NEAR(geometry.cells[0].strength, 1, NEAR);
  expect_box(geometry.cells[3].box, 70, 10, 30, 10);  // variable 2, cluster 2
  EXPECT_TRUE(geometry.cells[3].above);
  EXPECT_NEAR(geometry.cells[3].strength, 0.5, NEAR);
  EXPECT_FALSE(geometry.cells[2].above);

  SvgWriter writer;
  draw_heat_table(writer, two_by_two(), {"Price", "Quality"}, "means-2");
  const std::string svg = writer.finish();
  EXPECT_EQ(count_of(svg, "class=\"heat-cell\""), 4u);
  EXPECT_NE(svg.find("<text class=\"f-ratio\""), std::string::npos);
  EXPECT_NE(svg.find(">5.00</text>"), std::string::npos);
  EXPECT_NE(svg.find("data-position=\"1\" data-rank=\"0\""), std::string::npos);
  // Headings on two lines, so that ten clusters' stay apart, and a legend of the shading.
  EXPECT_NE(svg.find("<tspan x=\"295\">Cluster</tspan><tspan x=\"295\" dy=\"13\">1</tspan>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<g class=\"heat-legend\""), std::string::npos);
  EXPECT_EQ(count_of(svg, "class=\"legend-swatch\""), 5u);
  EXPECT_NE(svg.find(">+1.00</text>"), std::string::npos);
  EXPECT_NE(svg.find(">-1.00</text>"), std::string::npos);
  EXPECT_EQ(svg.find("paint-order"), std::string::npos);
}

// A question text in full beside a chart's rows: in lines no wider than the label column,
// broken at blanks, at most five, the rest cut with an ellipsis and the whole text kept as a
// tooltip. (Whether the lines fit as a browser draws them, the browser test checks.)
TEST(VariableLabelTest, LongQuestionTextsWrapIntoLinesOfTheLabelColumn) {
  const std::string s120 =
      "When you think about the groceries you bought for your household during the last four weeks, how important was "
      "the price";
  ASSERT_EQ(s120.size(), 120u);
  const std::string longer = s120 + "? And the quality, the freshness and the choice of products in the shop?";
  std::string umlauts;
  for (int i = 0; i < 60; ++i) umlauts += "\xC3\xA4";
  const std::string capitals = "HOW SATISFIED ARE YOU WITH THE SERVICE OF OUR STAFF AT THE COUNTER?";
  const struct {
    std::string label;
    std::size_t lines;
    bool cut;
    const char* between;  // what joins the lines again: a blank where broken at one
  } cases[] = {
      {"Price", 1, false, " "},
      {s120, 5, false, " "},
      {capitals, 3, false, " "},
      {std::string(80, 'x'), 3, false, ""},  // a word wider than a line goes on over the next
      {umlauts, 3, false, ""},               // characters, not bytes: never split inside one
      {longer, 5, true, " "},
      {std::string(300, 'y'), 5, true, ""},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = variable_label_lines(c.label);
    EXPECT_EQ(lines.size(), c.lines) << c.label;
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(variable_label_width(lines[i]), VARIABLE_LABEL_WIDTH) << lines[i];
      EXPECT_FALSE(lines[i].empty() || (static_cast<unsigned char>(lines[i][0]) & 0xC0) == 0x80) << c.label;
      joined += (i > 0 ? c.between : "") + lines[i];
      // Each line as full as the next word allows.
      if (i + 1 < lines.size() && *c.between == ' ') {
        const std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
        EXPECT_GT(variable_label_width(lines[i] + " " + next), VARIABLE_LABEL_WIDTH) << lines[i];
      }
    }
    const std::string ellipsis = "\u2026";
    if (c.cut) {
      ASSERT_GE(joined.size(), ellipsis.size());
      EXPECT_EQ(joined.substr(joined.size() - ellipsis.size()), ellipsis) << c.label;
      joined.erase(joined.size() - ellipsis.size());
      EXPECT_EQ(c.label.rfind(joined, 0), 0u) << joined;
    } else {
      EXPECT_EQ(joined, c.label);
    }
  }
  EXPECT_EQ(variable_label_lines(""), std::vector<std::string>{""});
  // Capitals are wider: fewer of them to a line.
  EXPECT_LT(variable_label_lines(std::string(80, 'X'))[0].size(), variable_label_lines(std::string(80, 'x'))[0].size());
  EXPECT_DOUBLE_EQ(variable_row_height({"Price", "Quality"}, 22), 22);
  EXPECT_DOUBLE_EQ(variable_row_height({"Price", capitals}, 22), 3 * 13 + 9);
  EXPECT_DOUBLE_EQ(variable_row_height({"Price", s120}, 22), 5 * 13 + 9);
  const std::vector<std::string> s120_lines = variable_label_lines(s120);

  // Both kinds of snake chart and the heat table: rows as high as five lines, the label in lines,
  // the whole text in the text alternative and, only where it is cut, as a tooltip.
  SectionFigures section = two_by_two();
  for (const int clusters : {2, SNAKE_PANELS_FROM}) {
    section.clusters = clusters;
    section.sizes.assign(static_cast<std::size_t>(clusters), 1);
    section.means.assign(static_cast<std::size_t>(clusters), {3, 1});
    section.means[1] = {1, 2};
    SvgWriter snake;
    draw_snake_chart(snake, section, {s120, "Quality"});
    const std::string svg = snake.finish();
    EXPECT_EQ(count_of(svg, "<text class=\"variable-label\""), 2u) << clusters;
    for (const std::string& line : s120_lines) EXPECT_NE(svg.find(">" + line + "</tspan>"), std::string::npos) << line;
    EXPECT_EQ(svg.find("<title>" + s120), std::string::npos);
    EXPECT_NE(svg.find(s120 + " +"), std::string::npos);
  }
  SvgWriter heat;
  draw_heat_table(heat, two_by_two(), {"Price", longer}, "means-2");
  const std::string svg = heat.finish();
  EXPECT_NE(svg.find("data-step=\"74\""), std::string::npos) << svg;
  // The second row's five lines centred on its middle, 36 + 74 + 37: the first at 147 + 4 - 26.
  EXPECT_NE(svg.find("<text class=\"variable-label\" x=\"4\" y=\"125\" text-anchor=\"start\"><tspan x=\"4\" y=\"125\">When"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<title>" + longer + "</title>"), std::string::npos);
  EXPECT_NE(svg.find("y=\"151\" text-anchor=\"middle\">1.00</text>"), std::string::npos);  // the means centred too
}

TEST(SizeBarsTest, MeasuresBarsAgainstTheLargestWithTheOutliersLast) {
  SectionFigures section;
  section.clusters = 2;
  section.sizes = {50, 100};
  section.outliers = 10;
  const std::vector<SizeBar> bars = size_bar_geometry(section, ChartBox{10, 0, 200, 30});
  ASSERT_EQ(bars.size(), 3u);
  expect_box(bars[0].box, 10, 1.5, 100, 7);
  expect_box(bars[1].box, 10, 11.5, 200, 7);
  EXPECT_EQ(bars[2].cluster, 0);
  expect_box(bars[2].box, 10, 21.5, 20, 7);
  section.outliers = 0;
  EXPECT_EQ(size_bar_geometry(section, ChartBox{10, 0, 200, 30}).size(), 2u);
}

TEST(CategoryBarsTest, StacksSharesPerClusterAndMarksLargeResiduals) {
  ProfileRecordCategorical variable;
  variable.label = "gender";
  variable.categories = {"F", "M"};
  variable.counts = {{1, 0}, {3, 0}};  // cluster 2 has nobody with a value
  variable.residuals = std::vector<std::vector<double>>{{1.96, 0}, {-1.95, 0}};
  variable.chi_square = 4.0;
  variable.df = 1;
  variable.p_value = 0.05;
  const std::vector<CategorySegment> segments = category_bar_geometry(variable, 2, ChartBox{0, 0, 100, 20});
  ASSERT_EQ(segments.size(), 2u);
  expect_box(segments[0].box, 0, 1.5, 25, 7);
  EXPECT_NEAR(segments[0].percent, 25, NEAR);
  EXPECT_TRUE(segments[0].marked);
  expect_box(segments[1].box, 25, 1.5, 75, 7);
  EXPECT_FALSE(segments[1].marked);

  variable.residuals.reset();  // untested: nothing marked
  EXPECT_FALSE(category_bar_geometry(variable, 2, ChartBox{0, 0, 100, 20})[0].marked);

  SvgWriter writer;
  variable.residuals = std::vector<std::vector<double>>{{1.96, 0}, {-1.95, 0}};
  draw_category_bars(writer, variable, 2);
  const std::string svg = writer.finish();
  EXPECT_EQ(count_of(svg, "<rect class=\"segment"), 2u);
  EXPECT_EQ(count_of(svg, "<rect class=\"segment marked\""), 1u);
  // Marked by direction, with the legend; no halo around the figures.
  EXPECT_NE(svg.find(">25%\u25B2</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("class=\"residual-legend\""), std::string::npos);
  EXPECT_EQ(svg.find("paint-order"), std::string::npos);
  EXPECT_STREQ(residual_mark(-2.5), "\u25BC");
}

// The published test data of the CIEDE2000 colour difference (Sharma, Wu and Dalal, 2005): every
// pair to the four decimals given, including the hue-angle and mean-hue edge cases.
TEST(ColourDifferenceTest, MatchesThePublishedTestData) {
  const struct {
    LabColour first;
    LabColour second;
    double difference;
  } pairs[] = {
      {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
      {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
      {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
      {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
      {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
      {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
      {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
      {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
      {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
      {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
      {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
      {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
      {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
      {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
      {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
      {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
      {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
      {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
      {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
      {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
      {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
      {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
      {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
      {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
      {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
      {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
      {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
      {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
      {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
      {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
      {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  int number = 0;
  for (const auto& pair : pairs) {
    ++number;
    EXPECT_NEAR(ciede2000(pair.first, pair.second), pair.difference, 5e-5) << "pair " << number;
    EXPECT_NEAR(ciede2000(pair.second, pair.first), pair.difference, 5e-5) << "pair " << number << " reversed";
  }
  // sRGB to L*a*b*: white, black and the primaries' lightness.
  EXPECT_NEAR(lab_of_hex("#ffffff").lightness, 100.0, 1e-3);
  EXPECT_NEAR(lab_of_hex("#FFFFFF").a, 0.0, 1e-3);
  EXPECT_NEAR(lab_of_hex("#000000").lightness, 0.0, 1e-9);
  EXPECT_NEAR(lab_of_hex("#ff0000").lightness, 53.24, 0.01);
  EXPECT_NEAR(lab_of_hex("#0000ff").b, -107.86, 0.01);
  for (const char* bad : {"", "#fff", "ffffff0", "#gggggg"}) EXPECT_THROW(lab_of_hex(bad), std::invalid_argument) << bad;
}

// Ten segment colours and the grey, six-digit hex, every two at least the least difference
// apart; clusters past ten wrap around.
TEST(SegmentColoursTest, StayApart) {
  std::vector<const char*> all(SEGMENT_COLOURS.begin(), SEGMENT_COLOURS.end());
  all.push_back(OUTLIER_COLOUR);
  double least = 1e9;
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(std::string(all[i]).size(), 7u);
    for (std::size_t j = i + 1; j < all.size(); ++j) least = std::min(least, ciede2000(lab_of_hex(all[i]), lab_of_hex(all[j])));
  }
  EXPECT_GE(least, LEAST_SEGMENT_COLOUR_DIFFERENCE);
  EXPECT_STREQ(cluster_colour(0), OUTLIER_COLOUR);
  EXPECT_STREQ(cluster_colour(10), SEGMENT_COLOURS[9]);
  EXPECT_STREQ(cluster_colour(11), SEGMENT_COLOURS[0]);
  EXPECT_STREQ(text_colour_on(SEGMENT_COLOURS[0]), "#ffffff");
  EXPECT_STREQ(text_colour_on("#FF9DA7"), "#000000");
}

// A cluster keeps the colour of the cluster it mostly came from, when it took the most of it;
// new branches take colours not used before.
TEST(SegmentTreeTest, ColoursClustersByLineage) {
  RunRecord record;
  SectionFigures two;
  two.clusters = 2;
  two.sizes = {60, 40};
  SectionFigures three;
  three.clusters = 3;
  three.sizes = {30, 40, 30};
  // Cluster 1 of 2 splits into 1 (30) and 3 (30); cluster 2 of 2 goes whole to 2.
  three.previous_table = {{0, 0, 0, 0}, {0, 30, 0, 30}, {0, 0, 40, 0}};
  SectionFigures four;
  four.clusters = 4;
  four.sizes = {40, 25, 30, 5};
  // Renumbered: 2 of 3 (40) becomes 1, 3 of 3 becomes 3, 1 of 3 splits into 2 (25) and 4 (5).
  four.previous_table = {{0, 0, 0, 0, 0}, {0, 0, 25, 0, 5}, {0, 40, 0, 0, 0}, {0, 0, 0, 30, 0}};
  SectionFigures six;  // no five: starts again by number
  six.clusters = 6;
  six.sizes = {1, 1, 1, 1, 1, 95};
  record.sections = {two, three, four, six};
  const std::vector<SolutionColours> colours = lineage_colours(record);
  ASSERT_EQ(colours.size(), 4u);
  const auto& c = SEGMENT_COLOURS;
  EXPECT_EQ(colours[0], (SolutionColours{c[0], c[1]}));
  EXPECT_EQ(colours[1], (SolutionColours{c[0], c[1], c[2]}));
  EXPECT_EQ(colours[2], (SolutionColours{c[1], c[0], c[2], c[3]}));
  EXPECT_EQ(colours[3], (SolutionColours{c[0], c[1], c[2], c[3], c[4], c[5]}));

  // The tree draws them: node 1 of 4 in the colour of node 2 of 3, with its number beside it.
  SvgWriter writer;
  record.sections.pop_back();
  record.respondents = 100;
  draw_segment_tree(writer, record);
  const std::string svg = writer.finish();
  EXPECT_NE(svg.find(std::string("fill=\"") + c[1] + "\"><title>Cluster 1 of 4:"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">1: 40</text>"), std::string::npos);
  EXPECT_EQ(svg.find("paint-order"), std::string::npos);

  // Labels of narrow nodes stand above them, each a line higher where it would run into the last.
  RunRecord narrow;
  narrow.respondents = 1003;
  SectionFigures four_tiny;
  four_tiny.clusters = 4;
  four_tiny.sizes = {1000, 1, 1, 1};
  narrow.sections = {four_tiny};
  SvgWriter narrow_writer;
  draw_segment_tree(narrow_writer, narrow);
  const std::string narrow_svg = narrow_writer.finish();
  std::vector<std::string> heights;
  for (const char* label : {">2: 1<", ">3: 1<", ">4: 1<"}) {
    const std::size_t end = narrow_svg.find(label);
    ASSERT_NE(end, std::string::npos) << label;
    const std::size_t y = narrow_svg.rfind(" y=\"", end);
    heights.push_back(narrow_svg.substr(y, narrow_svg.find('"', y + 4) - y));
  }
  EXPECT_NE(heights[0], heights[1]);
  EXPECT_NE(heights[1], heights[2]);
}

}  // namespace
}  // namespace korvan
