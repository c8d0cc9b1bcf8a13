// The geometry of the report's charts on small inputs, positions worked out by hand, and what
// their drawings hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "report/category_bars.h"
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
}

}  // namespace
}  // namespace korvan
