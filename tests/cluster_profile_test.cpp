/*
 * Tests the cluster profile: the sums, means, squares and F ratios it derives from a stored
 * solution, and the tables and sorted lists it shows and writes. The statistics are checked
 * against hand figures and against an independent two-pass computation, under shifted and rescaled
 * values. Screens are checked through snapshots taken at each key wait, driven by pre-pressed
 * keys. Written reports are read back after their streams are closed. Failing data files are
 * checked both as ending screens and as faults returned from reading the records. The fixture must
 * be given a solution through use_solution before records, input or profile are called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>

#include "engine/cluster_profile.h"
#include "formats/data_file.h"
#include "engine/engine_fail.h"
#include "formats/file_names.h"
#include "formats/labels_file.h"
#include "test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;

// Padding of n spaces, used to build the expected columns of report and screen rows.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Expected page break in a written report: CRLF, a form feed, 67 blanks, then "  Page" with the
// number right-aligned in four columns; page(2) ends in "  Page    2\r\n".
std::string page(int number) {
  char tail[32];
  std::snprintf(tail, sizeof tail, "  Page %4d\r\n", number);
  return "\r\n\f" + blanks(67) + tail;
}

// Splits on CRLF. The text after the last CRLF is always kept, so "a\r\nb\r\n" gives {"a", "b",
// ""} and text without CRLF gives one element; the line counts asserted below include that
// trailing empty string.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each search starts two characters past the previous CRLF, so no separator ends up inside a
  // line.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The search resumes one character past each match, so overlapping matches count: count_of("aaa",
// "aa") is 2.
std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// Six respondents of two variables: cluster 1 holds (1, 4) and (3, 6), cluster 2 holds (2, 8),
// (5, 2) and (8, 2), and (9, 9) is an outlier.
const std::vector<std::vector<float>> SMALL_VALUES = {{1, 4}, {2, 8}, {3, 6}, {9, 9}, {5, 2}, {8, 2}};
// Membership numbers by respondent, in the order of SMALL_VALUES; 0 marks the outlier at index 3.
const std::vector<int> SMALL_MEMBERS = {1, 2, 1, 0, 2, 2};

// Fixture with one engine state per test and keys and screen snapshots from the console base.
// Reports are read through clusout() and summary(), which close the streams first.
class ClusterProfileTest : public ConsoleTest {
 protected:
  // Pauses are off so a profile runs without key presses; tests that check screens at waits switch
  // them on.
  ClusterProfileTest() {
    engine_ = std::make_unique<EngineState>();
    engine_->run.control = default_run(1, "Profile", 32000, 2);
    engine_->run.control.pause_each_screen = 0;
    engine_->run.control.lines_per_page = 60;
  }

  // Writes clusdat.01 and labels.01, holds the run's k-cluster solution;
  // sets N and the variable count; opens both reports.
  void use_solution(const std::vector<std::vector<float>>& values, const std::vector<int>& members, int k,
                    const std::vector<std::string>& labels) {
    // Data records and the packed membership bytes are built side by side, one entry per
    // respondent.
    std::vector<RespondentRecord> records;
    std::string bytes;
    for (std::size_t r = 0; r < values.size(); ++r) {
      // Respondent identifiers run 101, 102, ... in row order.
      records.push_back({static_cast<std::int32_t>(101 + r), values[r]});
      // Each membership is stored as one byte offset by MEMBER_BASE, so 0 (outlier) becomes
      // MEMBER_BASE itself.
      bytes.push_back(static_cast<char>(MEMBER_BASE + members[r]));
    }
    // The variable count comes from the first row; every row must have that many values.
    const auto variables = static_cast<std::int16_t>(values[0].size());
    write_file("clusdat.01", data_file_bytes(plain_data_header(variables), records));
    write_text("labels.01", labels_file_text(labels));
    // The slot for k must hold at least one byte per respondent, or the copy runs past it.
    std::copy(bytes.begin(), bytes.end(), engine_->run.solutions.set(k).begin());
    engine_->run.control.variables = variables;
    engine_->run.respondents_present = static_cast<std::int16_t>(values.size());
    // Both reports are opened for append, so a test that calls this repeatedly removes them in
    // between to start from empty files.
    engine_->run.clusout.open_for_append("clusout.01");
    engine_->run.summary.open_for_append("summary.01");
  }
  // Closing first puts everything written on disk; any later writing to clusout needs a fresh
  // open_for_append.
  std::string clusout() {
    engine_->run.clusout.close();
    return read_file("clusout.01");
  }
  std::string summary() {
    engine_->run.summary.close();
    return read_file("summary.01");
  }
  // The records the profile reads: here from the file, no run having kept them in memory.
  const DataRecords& records() {
    // profile_records yields either shared records or a RecordsFault; a fault here fails the
    // EXPECT and then std::get throws.
    auto found = profile_records(engine_->run);
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const DataRecords>>(found));
    // Keeping the shared pointer in records_ keeps the records alive for as long as the returned
    // reference is used.
    records_ = std::get<std::shared_ptr<const DataRecords>>(found);
    return *records_;
  }
  // The passes over the records and the solution held for k clusters.
  ProfileInput input(int k) {
    // Built fresh on each call; it points into records_ and the run's solution, so it must not
    // outlive the next records() call, which replaces records_.
    return {&records(), &engine_->run.solutions.of(k), engine_->run.respondents_present, engine_->run.control.variables,
            k, engine_->settings.threads};
  }
  // Runs the whole profile for k clusters; the tests see 0 when it runs to the end and -2 when End
  // stops it between cluster screens.
  int profile(int k) { return profile_clusters(engine_->run, engine_->pages, engine_->section, engine_->settings, k); }
  ProfileLayout layout() const { return profile_layout(engine_->run, engine_->section); }
  // Pairs the clusout stream with the engine's pager, so written tables continue its page count.
  ProfileReport report() { return {engine_->run.clusout, engine_->pages.pager}; }
  // One screen snapshot per key wait, in the order the waits happened.
  const std::vector<ScreenState>& waits() { return keys().log().screens_at_key_waits; }
  // Queues the keys in order; each key answers one later wait.
  void press(const std::vector<std::uint16_t>& list) {
    for (const std::uint16_t key : list) keys().press(key);
  }

  TempFolder folder_;
  std::unique_ptr<EngineState> engine_;
  // Holds the records that the latest ProfileInput points into.
  std::shared_ptr<const DataRecords> records_;
};

// The small fixture by hand, as a one-way analysis of variance of the five clustered
// respondents: means (2, 5) and (5, 4), grand means 3.8 and 4.4. Variable 1: between 10.8 on
// 1 degree of freedom, within 2 + 18 = 20 on 3, F = 10.8 / (20 / 3) = 1.62. Variable 2:
// between 1.2, within 2 + 24 = 26, F = 3.6 / 26. Overall F = (10.8 + 1.2) / (46 / 3) = 36 / 46.
TEST_F(ClusterProfileTest, FRatiosAreThoseOfAOneWayAnalysisOfVariance) {
  // Two-cluster solution of the small fixture, with labels for both variables.
  use_solution(SMALL_VALUES, SMALL_MEMBERS, 2, {"Age", "Income"});
  ProfileStatistics stats;
  // The first pass returns the number of outliers, stored where the profile keeps it.
  engine_->section.outliers = static_cast<std::int16_t>(accumulate_cluster_sums(input(2), stats));
  EXPECT_EQ(engine_->section.outliers, 1);
  // Sizes count only members: cluster 1 has rows 0 and 2, cluster 2 has rows 1, 4 and 5.
  EXPECT_EQ(stats.sizes[0], 2);
  EXPECT_EQ(stats.sizes[1], 3);
  EXPECT_EQ(stats.grand_sums[0], 19.0);  // the outlier's 9 is left out
  EXPECT_EQ(stats.means[0][0], 2.0);
  EXPECT_EQ(stats.means[0][1], 5.0);
  EXPECT_EQ(stats.means[1][0], 5.0);
  EXPECT_EQ(stats.means[1][1], 4.0);
  // Grand means are taken over the five clustered respondents: 19 / 5 and (4 + 8 + 6 + 2 + 2) / 5
  // = 22 / 5.
  EXPECT_EQ(stats.grand_means[0], 19.0 / 5);
  EXPECT_EQ(stats.grand_means[1], 22.0 / 5);
  EXPECT_EQ(stats.deviations[0][0], 2.0 - 19.0 / 5);
  EXPECT_EQ(stats.deviations[1][1], 4.0 - 22.0 / 5);

  // The squares are taken about the means of the first pass, so this must follow
  // accumulate_cluster_sums.
  accumulate_within_squares(input(2), stats);
  EXPECT_EQ(stats.within_squares[0], 20.0);
  EXPECT_EQ(stats.within_squares[1], 26.0);
  // Arguments are the variable count, then k; the overall F is returned and also kept in
  // stats.overall_f.
  const double overall = compute_f_ratios(2, 2, stats);
  EXPECT_NEAR(stats.between_squares[0], 10.8, 1e-12);
  EXPECT_NEAR(stats.f_ratios[0], 1.62, 1e-12);
  EXPECT_NEAR(stats.f_ratios[1], 3.6 / 26, 1e-12);
  EXPECT_NEAR(overall, 36.0 / 46, 1e-12);
  EXPECT_EQ(stats.overall_f, overall);
}

// The one-way analysis of variance worked out apart from the engine's routine: each cluster's
// values gathered first, then means, then squares about them, all in double.
struct TwoPassFigures {
  // One F ratio per variable, NaN where the variable does not vary.
  std::vector<double> f_ratios;
  // Unscaled within-cluster sums of squares per variable, 0 for a variable that does not vary.
  std::vector<double> within;
  double overall = 0.0;
};
// A variable that does not vary has no F ratio (NaN) and no part in the overall F; one constant
// within every cluster has an infinite F ratio.
TwoPassFigures two_pass_figures(const std::vector<std::vector<float>>& values, const std::vector<int>& members,
                                int k) {
  // Infinite F stands for between-cluster spread without any within-cluster spread.
  const double infinite = std::numeric_limits<double>::infinity();
  const std::size_t variables = values[0].size();
  TwoPassFigures figures;
  double between_sum = 0.0;
  double within_sum = 0.0;
  double within_squares = 0.0;
  bool any = false;
  for (std::size_t v = 0; v < variables; ++v) {
    std::vector<std::vector<double>> groups(static_cast<std::size_t>(k));
    std::vector<double> everyone;
    for (std::size_t r = 0; r < values.size(); ++r) {
      // Outliers (0) and any number outside 1..k are left out of both the groups and the grand
      // mean.
      if (members[r] < 1 || members[r] > k) continue;
      groups[static_cast<std::size_t>(members[r] - 1)].push_back(values[r][v]);
      everyone.push_back(values[r][v]);
    }
    const auto mean = [](const std::vector<double>& list) {
      double total = 0.0;
      for (const double x : list) total += x;
      return total / static_cast<double>(list.size());
    };
    // A variable varies when some clustered value differs from the first one; with no clustered
    // respondents it does not vary.
    const bool varies =
        !everyone.empty() && std::any_of(everyone.begin(), everyone.end(), [&](double x) { return x != everyone[0]; });
    if (!varies) {
      figures.within.push_back(0.0);
      // No F ratio, and nothing is added to the sums below, so the variable has no part in the
      // overall F.
      figures.f_ratios.push_back(std::nan(""));
      continue;
    }
    const double grand = mean(everyone);
    double between = 0.0;
    double within = 0.0;
    for (const auto& group : groups) {
      // An empty cluster adds nothing to either sum but still counts in k for the degrees of
      // freedom.
      if (group.empty()) continue;
      const double own = mean(group);
      between += static_cast<double>(group.size()) * (own - grand) * (own - grand);
      for (const double x : group) within += (x - own) * (x - own);
    }
    figures.within.push_back(within);
    within_squares += within;
    any = true;
    // Between on k - 1 and within on N - k degrees of freedom, N counting clustered respondents
    // only; the small fixture with k = 3 has 2 and 2.
    between /= k - 1;
    within /= static_cast<double>(everyone.size()) - k;
    between_sum += between;
    within_sum += within;
    // Zero within-cluster squares give infinity rather than a division by zero.
    figures.f_ratios.push_back(figures.within.back() == 0.0 ? infinite : between / within);
  }
  // NaN when no variable varies, infinite when every varying variable has zero within squares;
  // otherwise summed between mean squares over summed within mean squares, as in (4 + 16) / (0 +
  // 1) = 20.
  figures.overall = !any ? std::nan("") : within_squares == 0.0 ? infinite : between_sum / within_sum;
  return figures;
}

TEST_F(ClusterProfileTest, FiguresDoNotMoveWithAnOffset) {
  // Ratings 1 to 7 with a fraction, shifted by an offset; variable 3 is constant within every
  // cluster. Four clusters, the third without members; respondent 5 is an outlier.
  const std::vector<int> members = {1, 2, 1, 4, 0, 2, 4, 1, 2, 4, 1, 2};
  std::vector<std::vector<float>> ratings;
  for (std::size_t r = 0; r < members.size(); ++r) {
    const auto i = static_cast<float>(r);
    // Variables 1 and 2 mix whole ratings with quarter and half fractions; variable 3 is twice the
    // cluster number, so it is constant within each cluster.
    ratings.push_back({1.0f + static_cast<float>((r * 5) % 7) + 0.25f * static_cast<float>(r % 3),
                       7.0f - static_cast<float>((r * 3) % 7) + 0.5f * (i > 5 ? 1.0f : 0.0f),
                       static_cast<float>(members[r] * 2)});
  }
  // The same data shifted by growing offsets; the F ratios and overall F must stay those of the
  // two-pass computation.
  for (const float offset : {0.0f, 1000.0f, 100000.0f}) {
    std::vector<std::vector<float>> values = ratings;
    for (auto& row : values) {
      for (float& x : row) x += offset;
    }
    // Rewrites the data file and the solution for this offset and reopens the reports removed at
    // the end of the previous turn.
    use_solution(values, members, 4, {"a", "b", "c"});
    ProfileStatistics stats;
    engine_->section.outliers = static_cast<std::int16_t>(accumulate_cluster_sums(input(4), stats));
    accumulate_within_squares(input(4), stats);
    const double overall = compute_f_ratios(3, 4, stats);
    const TwoPassFigures expected = two_pass_figures(values, members, 4);
    // Only the two spread variables are compared within a relative tolerance; variable 3's ratio
    // is infinite, and a tolerance scaled by infinity would accept any value.
    for (std::size_t v = 0; v < 2; ++v) {
      EXPECT_NEAR(stats.f_ratios[v], expected.f_ratios[v], 1e-9 * expected.f_ratios[v]) << offset << " " << v;
    }
    EXPECT_NEAR(overall, expected.overall, 1e-9 * expected.overall) << offset;
    // Variable 3 is constant within each cluster, so its within squares must come out exactly zero
    // at every offset.
    EXPECT_EQ(stats.within_squares[2], 0.0) << offset;
    EXPECT_EQ(stats.f_ratios[2], expected.f_ratios[2]) << offset;
    EXPECT_TRUE(std::isinf(stats.f_ratios[2])) << offset;
    // Cluster 3 has no members; its means and deviations stay zero rather than coming from a
    // division by a zero size.
    EXPECT_EQ(stats.sizes[2], 0) << offset;
    EXPECT_EQ(stats.means[2][0], 0.0) << offset;
    EXPECT_EQ(stats.deviations[2][1], 0.0) << offset;
    // The offset leaves the figures as they are, to the digits the reports print.
    if (offset != 0.0f) {
      // Compared against the unshifted ratings with the looser tolerance of 1e-6.
      const TwoPassFigures unshifted = two_pass_figures(ratings, members, 4);
      for (std::size_t v = 0; v < 2; ++v) {
        EXPECT_NEAR(stats.f_ratios[v], unshifted.f_ratios[v], 1e-6 * unshifted.f_ratios[v]) << offset << " " << v;
      }
    }
    // Removed so the next turn's appending reports start empty.
    std::remove("clusout.01");
    std::remove("summary.01");
  }
}

// Without spread within the clusters F is infinite; without any spread, or without clustered
// respondents, it is undefined (NaN); whatever the unit of the values.
TEST_F(ClusterProfileTest, InfiniteAndUndefinedRatios) {
  // Expected values for the cases: infinite where there is no spread within clusters, NaN where
  // there is no spread at all.
  const double inf = std::numeric_limits<double>::infinity();
  const double none = std::nan("");
  // One set of data with its expected F ratios, overall F and unscaled grand means.
  struct Case {
    const char* name;
    std::vector<std::vector<float>> values;  // two variables
    std::vector<int> members;
    std::vector<double> f_ratios;
    double overall;
    std::vector<double> grand_means;
  };
  // In "all outliers" no respondent is clustered, so the grand means stay at 0.
  const Case cases[] = {
      // Cluster 1 is (1, 1) twice, cluster 2 is (3, 5) twice: no spread within on either.
      {"no spread", {{1, 1}, {1, 1}, {3, 5}, {3, 5}}, {1, 1, 2, 2}, {inf, inf}, inf, {2, 3}},
      // Variable 2 spreads within (cluster 2 is (3, 4) and (3, 6)), variable 1 does not.
      // Variable 1's between mean square 4 still counts: (4 + 16) / (0 + 1).
      {"one without spread", {{1, 1}, {1, 1}, {3, 4}, {3, 6}}, {1, 1, 2, 2}, {inf, 16}, 20.0, {2, 3}},
      // Variable 1 is the same for everyone: no F ratio, and no part in the overall F.
      // Variable 2: between 125/6 on 1 df, within 31/6 on 3 df.
      {"one constant", {{0.1f, 1}, {0.1f, 2}, {0.1f, 4}, {0.1f, 7}, {0.1f, 6}}, {1, 1, 2, 2, 2}, {none, 375.0 / 31.0},
       375.0 / 31.0, {0.1f, 4}},
      {"all constant", {{2, 9}, {2, 9}, {2, 9}}, {1, 2, 2}, {none, none}, none, {2, 9}},
      {"all outliers", {{1, 1}, {3, 5}}, {0, 0}, {none, none}, none, {0, 0}},
  };
  // Equal, both undefined, or within `relative` of each other.
  const auto close = [](double a, double b, double relative) {
    // NaN matches only NaN, and infinities need exact equality because inf - inf is NaN; any other
    // pair must agree within the relative tolerance.
    return (std::isnan(a) && std::isnan(b)) || a == b || std::fabs(a - b) <= relative * std::fabs(b);
  };
  for (const Case& c : cases) {
    // Scaling every value leaves the ratios unchanged, so each case keeps its expected figures at
    // all three scales.
    for (const float scale : {1.0f, 1e-6f, 1e6f}) {
      ProfileStatistics stats;
      std::vector<std::vector<float>> values = c.values;
      for (auto& row : values) {
        for (float& x : row) x *= scale;
      }
      // Drives the single-respondent steps in the order the figures need: all sums, then the
      // means, then the squares about those means, skipping outliers.
      for (std::size_t r = 0; r < values.size(); ++r) {
        if (c.members[r] != 0) add_to_cluster_sums(2, c.members[r], values[r].data(), stats);
      }
      compute_means(2, 2, stats);
      for (std::size_t r = 0; r < values.size(); ++r) {
        if (c.members[r] != 0) add_to_within_squares(2, c.members[r], values[r].data(), stats);
      }
      const double overall = compute_f_ratios(2, 2, stats);
      // Against a two-pass computation on the same 32-bit values, and within the rounding of
      // those values of the figures of the unscaled data.
      const TwoPassFigures expected = two_pass_figures(values, c.members, 2);
      EXPECT_TRUE(close(overall, expected.overall, 1e-9)) << c.name << " x " << scale << ": " << overall;
      EXPECT_TRUE(close(overall, c.overall, 1e-6)) << c.name << " x " << scale << ": " << overall;
      for (std::size_t v = 0; v < 2; ++v) {
        const double f = stats.f_ratios[v];
        EXPECT_TRUE(close(f, expected.f_ratios[v], 1e-9)) << c.name << " x " << scale << ", variable " << v + 1 << ": " << f;
        EXPECT_TRUE(close(f, c.f_ratios[v], 1e-6)) << c.name << " x " << scale << ", variable " << v + 1 << ": " << f;
      }
      // The case table holds unscaled grand means, so they are checked only at scale 1.
      if (scale == 1.0f) {
        for (std::size_t v = 0; v < 2; ++v) EXPECT_NEAR(stats.grand_means[v], c.grand_means[v], 1e-12) << c.name;
      }
    }
  }
}

// The whole profile of the small fixture without pauses, every line worked out by hand.
TEST_F(ClusterProfileTest, ReportsOfASmallSolution) {
  // Runs the whole profile of the small two-cluster fixture with pauses off.
  use_solution(SMALL_VALUES, SMALL_MEMBERS, 2, {"Age", "Income"});
  EXPECT_EQ(profile(2), 0);
  // Pauses are off, so no screen waits for a key.
  EXPECT_EQ(keys().log().key_waits, 0);
  EXPECT_EQ(engine_->section.outliers, 1);

  // With two clusters the label area spans 34 columns, then six columns per cluster and eight for
  // F.
  const std::string header = "Cluster Number" + blanks(20) + "    1     2   --F--";
  // The overall F, 36 / 46, prints as 0.78 on the sizes row.
  const std::string sizes = "Cluster Size  " + blanks(20) + "    2     3    0.78";
  // Variable number in two columns, a blank, then the label right-aligned in 30 columns.
  const std::string age = " 1 " + blanks(27) + "Age";
  const std::string income = " 2 " + blanks(24) + "Income";
  const std::string sorted_head = "(Variables Sorted by Cluster's Means as Deviations from Grand Means)\r\n" +
                                  blanks(32) + "      Mean     Dev  More Extreme\r\n";
  // The means table opens the report with no page break; the deviations table and each cluster's
  // sorted list start pages 2, 3 and 4. Each sorted list puts the highest deviation first, and
  // with two clusters no other cluster is more extreme on any variable.
  const std::string expected =
      "Cluster Means and F Ratios\r\n"
      "Number of outliers: 1\r\n" +
      header + "\r\n" + sizes + "\r\n" +
      age + "   2.0   5.0    1.62\r\n" +
      income + "   5.0   4.0    0.14\r\n" +
      page(2) +
      "Means as Deviations from Grand Means and F Ratios\r\n"
      "Number of outliers: 1\r\n" +
      header + "\r\n" + sizes + "\r\n" +
      age + "  -1.8   1.2    1.62\r\n" +
      income + "   0.6  -0.4    0.14\r\n" +
      page(3) + "Cluster 1 Contains 2 Individuals.\r\n" + sorted_head +
      "  2 " + blanks(24) + "Income    5.00    0.60\r\n" +
      "  1 " + blanks(27) + "Age    2.00   -1.80\r\n" +
      page(4) + "Cluster 2 Contains 3 Individuals.\r\n" + sorted_head +
      "  1 " + blanks(27) + "Age    5.00    1.20\r\n" +
      "  2 " + blanks(24) + "Income    4.00   -0.40\r\n";
  EXPECT_EQ(clusout(), expected);
  // The summary gets only the header and sizes rows of one table, with no CRLF after the last.
  EXPECT_EQ(summary(), header + "\r\n" + sizes);
  EXPECT_EQ(engine_->pages.pager.page_number, 4);
}

// k = 3 while no respondent is in cluster 3, so F is on 2 and 2 degrees of freedom.
TEST_F(ClusterProfileTest, AClusterWithoutMembersShowsAndWritesZeros) {
  // Three clusters, none of them 3: F on 2 and T - k = 2 degrees of freedom, variable 1
  // (10.8 / 2) / (20 / 2) = 0.54, variable 2 (1.2 / 2) / (26 / 2) = 0.046, overall 6 / 23.
  use_solution(SMALL_VALUES, SMALL_MEMBERS, 3, {"Age", "Income"});
  // Five pauses: the means table, the deviations table and three cluster screens, the last of
  // which carries the review prompt; 'x' there goes on.
  engine_->run.control.pause_each_screen = 1;
  for (int i = 0; i < 5; ++i) keys().press('x');
  EXPECT_EQ(profile(3), 0);
  ASSERT_EQ(waits().size(), 5u);

  const std::string age = " 1 " + blanks(27) + "Age";
  // Screen row 6 of the first table is the sizes row; the empty cluster shows size 0, and 6 / 23
  // prints as 0.26.
  EXPECT_EQ(trimmed_row(waits()[0], 6), "Cluster Size  " + blanks(20) + "    2     3     0    0.26");
  EXPECT_EQ(trimmed_row(waits()[0], 8), age + "   2.0   5.0   0.0    0.54");
  EXPECT_EQ(trimmed_row(waits()[1], 8), age + "  -1.8   1.2   0.0    0.54");
  // The fifth wait is cluster 3's screen, its heading on row 0.
  EXPECT_EQ(trimmed_row(waits()[4], 0), blanks(22) + "Cluster 3 Contains 0 Individuals.");

  const std::string report = clusout();
  EXPECT_NE(report.find(age + "   2.0   5.0   0.0    0.54\r\n"), std::string::npos);
  EXPECT_NE(report.find(age + "  -1.8   1.2   0.0    0.54\r\n"), std::string::npos);
  // The search is limited to cluster 3's page, so the zero rows found belong to the empty cluster;
  // Income comes before Age because equal deviations list the higher variable number first.
  const std::string empty_page = report.substr(report.find("Cluster 3 Contains 0 Individuals."));
  EXPECT_NE(empty_page.find("  2 " + blanks(24) + "Income    0.00    0.00\r\n"), std::string::npos);
  EXPECT_NE(empty_page.find("  1 " + blanks(27) + "Age    0.00    0.00\r\n"), std::string::npos);
}

// The label column narrows with k; variables from 100 on show "00".
TEST_F(ClusterProfileTest, TableLayoutsForEveryWidth) {
  // One width case: k, and the expected header, sizes, first and last rows.
  struct Case {
    int k;
    std::string header, sizes, first, last;  // last: variable 100
  };
  // A 30-character label; the label column narrows to 20 characters at k = 7 and to 10 at k = 8
  // and above, cutting labels from the right.
  const std::string label = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  const Case cases[] = {
      {6, "Cluster Number" + blanks(20) + "    1     2     3     4     5     6   --F--",
       "Cluster Size  " + blanks(20) + "   10    20    30    40    50    60    1.50",
       " 1 " + label + "   1.5   2.5   3.5   4.5   5.5   6.5    2.50",
       "00 " + blanks(27) + "Age   1.5   2.5   3.5   4.5   5.5   6.5    2.50"},
      {7, "Cluster Number" + blanks(10) + "    1     2     3     4     5     6     7   --F--",
       "Cluster Size  " + blanks(10) + "   10    20    30    40    50    60    70    1.50",
       " 1 ABCDEFGHIJKLMNOPQRST   1.5   2.5   3.5   4.5   5.5   6.5   7.5    2.50",
       "00 " + blanks(17) + "Age   1.5   2.5   3.5   4.5   5.5   6.5   7.5    2.50"},
      {8, "Cluster Number    1     2     3     4     5     6     7     8   --F--",
       "Cluster Size     10    20    30    40    50    60    70    80    1.50",
       " 1 ABCDEFGHIJ   1.5   2.5   3.5   4.5   5.5   6.5   7.5   8.5    2.50",
       "00        Age   1.5   2.5   3.5   4.5   5.5   6.5   7.5   8.5    2.50"},
      {10, "Cluster Number    1     2     3     4     5     6     7     8     9    10   --F--",
       "Cluster Size     10    20    30    40    50    60    70    80    90   100    1.50",
       " 1 ABCDEFGHIJ   1.5   2.5   3.5   4.5   5.5   6.5   7.5   8.5   9.5  10.5    2.50",
       "00        Age   1.5   2.5   3.5   4.5   5.5   6.5   7.5   8.5   9.5  10.5    2.50"},
  };
  // Only variables 1 and 100 are labelled; all others show blank labels.
  LabelTable labels;
  labels[0] = label;
  labels[99] = "Age";
  // A page length of 200 keeps a 100-variable table on one written page.
  engine_->run.control.variables = 100;
  engine_->run.control.lines_per_page = 200;
  for (const Case& c : cases) {
    ProfileStatistics stats;
    for (int row = 0; row < c.k; ++row) {
      // Cluster sizes 10, 20, ... and every mean of cluster row + 1 as row + 1.5, giving the 1.5,
      // 2.5, ... columns.
      stats.sizes[static_cast<std::size_t>(row)] = static_cast<std::int16_t>(10 * (row + 1));
      stats.means[static_cast<std::size_t>(row)].fill(row + 1.5);
    }
    stats.f_ratios.fill(2.5);
    stats.overall_f = 1.5;
    std::remove("clusout.01");
    engine_->run.clusout.open_for_append("clusout.01");
    // A fresh pager for each case, so the table opens the file with no page-break line.
    engine_->pages.pager = ReportPager{};
    // Outliers are set only for k = 10, to show that the outlier line is written only when there
    // are outliers.
    engine_->section.outliers = static_cast<std::int16_t>(c.k == 10 ? 3 : 0);
    write_profile_table(layout(), report(), c.k, stats, stats.means, labels);
    const std::vector<std::string> lines = lines_of(clusout());
    // Offset of the header, one line down when the outlier line precedes it.
    const std::size_t first = c.k == 10 ? 1 : 0;
    EXPECT_EQ(lines[0], c.k == 10 ? "Number of outliers: 3" : c.header) << c.k;
    // Header, sizes and 100 variable rows, plus the empty string after the final CRLF.
    ASSERT_EQ(lines.size(), first + 103) << c.k;
    EXPECT_EQ(lines[first], c.header) << c.k;
    EXPECT_EQ(lines[first + 1], c.sizes) << c.k;
    EXPECT_EQ(lines[first + 2], c.first) << c.k;
    EXPECT_EQ(lines[first + 100].substr(0, 3), "99 ") << c.k;
    EXPECT_EQ(lines[first + 101], c.last) << c.k;

    // On the screen without pauses the pages run through to the last, variables 91 to 100.
    // Ten clusters need 81 columns, one more than the screen has, so only narrower tables here.
    if (c.k == 10) continue;
    clear_screen();  // as the profile does before each table
    // With pauses off, the screen pages of 15 variables run through and leave the last page,
    // variables 91 to 100, on rows 8 to 17.
    show_profile_table(layout(), c.k, stats, stats.means, labels);
    EXPECT_EQ(text_at(5, 0), c.header) << c.k;
    EXPECT_EQ(text_at(6, 0), c.sizes) << c.k;
    EXPECT_EQ(text_at(8, 0).substr(0, 3), "91 ") << c.k;
    EXPECT_EQ(text_at(17, 0), c.last) << c.k;
    EXPECT_EQ(text_at(18, 0), "") << c.k;
  }
  // None of the cases waited for a key, on screen or in writing.
  EXPECT_EQ(keys().log().key_waits, 0);
}

// Fifteen variables fill one page; a sixteenth brings a page pause and the redisplay prompt.
TEST_F(ClusterProfileTest, TablePagesAndTheirPauses) {
  // Means stay zero; only the two cluster sizes are set.
  ProfileStatistics stats;
  stats.sizes = {1, 1};
  LabelTable labels;
  engine_->run.control.pause_each_screen = 1;

  // Fifteen variables fill rows 8 to 22 of one page, whose single pause End answers.
  engine_->run.control.variables = 15;
  keys().press(KEY_END);
  show_profile_table(layout(), 2, stats, stats.means, labels);
  ASSERT_EQ(waits().size(), 1u);
  EXPECT_EQ(trimmed_row(waits()[0], 22).substr(0, 3), "15 ");
  EXPECT_EQ(trimmed_row(waits()[0], 24), blanks(27) + "Press any key to continue.");

  engine_->run.control.variables = 16;
  // Pressed after the type-ahead key, they answer page 1, page 2 (ENTER shows the table again),
  // page 1 again and page 2.
  press({'x', KEY_ENTER, 'x', 'x'});
  keys().type_ahead(KEY_ENTER);  // typed before the first pause: discarded, not an answer
  show_profile_table(layout(), 2, stats, stats.means, labels);
  // One wait from the first test, one for the discarded type-ahead key, then four page pauses.
  ASSERT_EQ(waits().size(), 6u);  // the discarded key is read too
  // A first page of several ends in "Press any key"; only the last page offers to display the
  // table again.
  EXPECT_EQ(trimmed_row(waits()[2], 24), blanks(27) + "Press any key to continue.");
  EXPECT_EQ(trimmed_row(waits()[2], 22).substr(0, 3), "15 ");
  const std::string prompt = blanks(10) + "Press ENTER to display again, or any other key to continue.";
  EXPECT_EQ(trimmed_row(waits()[3], 8).substr(0, 3), "16 ");
  EXPECT_EQ(trimmed_row(waits()[3], 9), "");
  EXPECT_EQ(trimmed_row(waits()[3], 24), prompt);
  // After ENTER the table starts over at variable 1.
  EXPECT_EQ(trimmed_row(waits()[4], 8).substr(0, 3), " 1 ");  // ENTER: the table again
  EXPECT_EQ(trimmed_row(waits()[5], 24), prompt);

  // End at a page pause leaves the table at once.
  keys().press(KEY_END);
  // End at the first page pause: one more wait and no second page.
  show_profile_table(layout(), 2, stats, stats.means, labels);
  EXPECT_EQ(waits().size(), 7u);
  EXPECT_EQ(keys().keys_left(), 0u);
}

TEST_F(ClusterProfileTest, PerClusterScreensListTheExtremes) {
  // 105 variables, cluster 1: 101 at 5, 3 and 7 tied at 2, 50 at -3, 104 at -1, the rest 0.
  engine_->run.control.variables = 105;
  // Cluster 2 has no members and all-zero deviations; its screen is the last one, with the review
  // prompt.
  ProfileStatistics stats;
  stats.sizes = {10, 0};
  auto& deviations = stats.deviations[0];
  deviations[100] = 5;
  deviations[2] = 2;
  deviations[6] = 2;
  deviations[49] = -3;
  deviations[103] = -1;
  LabelTable labels;
  labels[100] = "Hundred and first";
  labels[6] = "Seventh label is thirty chars!";
  labels[2] = "Third";
  labels[49] = "Fiftieth";
  labels[103] = "Hundred and fourth";
  labels[0] = "First";
  // With pauses off both cluster screens are passed without a key wait and the result is 0.
  EXPECT_EQ(show_sorted_variables(layout(), 2, stats, labels), 0);
  EXPECT_EQ(keys().log().key_waits, 0);

  engine_->run.control.pause_each_screen = 1;
  // One key for cluster 1's screen and one for cluster 2's review prompt.
  keys().press('x');
  keys().press('x');
  EXPECT_EQ(show_sorted_variables(layout(), 2, stats, labels), 0);
  const ScreenState& screen = waits()[0];
  EXPECT_EQ(trimmed_row(screen, 0), blanks(22) + "Cluster 1 Contains 10 Individuals.");
  EXPECT_EQ(trimmed_row(screen, 1), blanks(6) + "(Variables Sorted by Cluster's Means as Deviations from Grand Means)");
  EXPECT_EQ(trimmed_row(screen, 3), blanks(5) + "Most Positive on Variables:" + blanks(13) + "Most Negative on Variables:");
  // The left list of 20 most positive deviations occupies columns 5 to 35; the right list of most
  // negative starts at column 45.
  const auto left = [&](int row) { return screen_row_text(screen, row).substr(5, 31); };
  const auto right = [&](int row) { return trimmed_row(screen, row, 45); };
  // Labels on these screens are right-aligned in 20 characters; the 30-character label of variable
  // 7 is cut to its first 20.
  EXPECT_EQ(left(4), "00    Hundred and first    5.00");
  EXPECT_EQ(left(5), " 7 Seventh label is thi    2.00");  // the tie: 7 before 3
  EXPECT_EQ(left(6), " 3 " + blanks(15) + "Third    2.00");
  // Equal zeros, highest number first: 105, 103, 102, 100, 99, ... 87, the twentieth.
  EXPECT_EQ(left(7), "00" + blanks(25) + "0.00");
  // Row 10 is variable 100, after 105, 103 and 102; 101 and 104 are missing because their
  // deviations are not zero.
  EXPECT_EQ(left(10), "00" + blanks(25) + "0.00");
  EXPECT_EQ(left(11), "99" + blanks(25) + "0.00");
  EXPECT_EQ(left(23), "87" + blanks(25) + "0.00");
  // The most negative comes first: variable 50 at -3, then 104 at -1.
  EXPECT_EQ(right(4), "50 " + blanks(12) + "Fiftieth   -3.00");
  EXPECT_EQ(right(5), "00   Hundred and fourth   -1.00");
  // Zeros are listed on both sides; from the end of the list, the lowest number first.
  EXPECT_EQ(right(6), " 1 " + blanks(15) + "First    0.00");
  // Variable 3 has a nonzero deviation, so the zeros run 1, 2, 4, 5, ... and reach variable 20 on
  // row 23.
  EXPECT_EQ(right(7), " 2" + blanks(25) + "0.00");
  EXPECT_EQ(right(23), "20" + blanks(25) + "0.00");
  EXPECT_EQ(trimmed_row(screen, 24), blanks(27) + "Press any key to continue.");
  // The last cluster's screen asks about review, naming k.
  EXPECT_EQ(trimmed_row(waits()[1], 24),
            "  Press ENTER to review the 2-cluster solution, or any other key to continue.");
}

TEST_F(ClusterProfileTest, PerClusterScreenAnswers) {
  // A key sequence and the value show_sorted_variables must return after it.
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;
    int answer;
  };
  // With k = 3 the third screen carries the review prompt: ENTER there returns -1 and End there
  // counts as going on, while End on an earlier screen returns -2.
  const Case cases[] = {
      {"go on", {'x', 'x', 'x'}, 0},
      {"review", {'x', 'x', KEY_ENTER}, -1},
      {"End between clusters", {'x', KEY_END}, -2},
      {"End at the review prompt goes on", {'x', 'x', KEY_END}, 0},
  };
  // One variable with all statistics zero; only the answers matter here.
  engine_->run.control.variables = 1;
  engine_->run.control.pause_each_screen = 1;
  ProfileStatistics stats;
  LabelTable labels;
  for (const Case& c : cases) {
    press(c.keys);
    EXPECT_EQ(show_sorted_variables(layout(), 3, stats, labels), c.answer) << c.name;
    // Each case's keys match its waits exactly, leaving nothing queued for the next case.
    EXPECT_EQ(keys().keys_left(), 0u) << c.name;
  }
}

// Shows that a review shows the tables again without writing them again.
TEST_F(ClusterProfileTest, ReviewShowsAgainAndWritesOnce) {
  use_solution(SMALL_VALUES, SMALL_MEMBERS, 2, {"Age", "Income"});
  engine_->run.control.pause_each_screen = 1;
  // Means table; deviations table; cluster 1; review; deviations table; cluster 1; go on.
  press({'x', 'x', 'x', KEY_ENTER, 'x', 'x', 'x'});
  EXPECT_EQ(profile(2), 0);
  // After ENTER at cluster 2's review prompt the profile resumes at the deviations table, not the
  // means table.
  ASSERT_EQ(waits().size(), 7u);
  // The outlier line appears on the means table's screen only; row 3 of the deviations screen is
  // blank.
  EXPECT_EQ(trimmed_row(waits()[0], 3), "  Number of outliers: 1");
  EXPECT_EQ(trimmed_row(waits()[0], 4), blanks(27) + "Cluster Means and F Ratios");
  EXPECT_EQ(trimmed_row(waits()[1], 3), "");
  EXPECT_EQ(trimmed_row(waits()[1], 4), blanks(15) + "Means as Deviations from Grand Means and F Ratios");
  EXPECT_EQ(trimmed_row(waits()[4], 4), blanks(15) + "Means as Deviations from Grand Means and F Ratios");
  EXPECT_EQ(trimmed_row(waits()[5], 0), blanks(22) + "Cluster 1 Contains 2 Individuals.");

  // The deviations table, cluster 1's page and the summary's sizes row each appear once despite
  // being shown twice.
  const std::string report = clusout();
  EXPECT_EQ(count_of(report, "Means as Deviations from Grand Means and F Ratios"), 1u);
  EXPECT_EQ(count_of(report, "Cluster 1 Contains"), 1u);
  EXPECT_EQ(count_of(summary(), "Cluster Size"), 1u);
}

// Shows that End at a cluster screen stops the profile before the deviation reports and the
// summary.
TEST_F(ClusterProfileTest, EndBetweenClusterScreensStopsBeforeTheDeviationReports) {
  use_solution(SMALL_VALUES, SMALL_MEMBERS, 2, {"Age", "Income"});
  engine_->run.control.pause_each_screen = 1;
  // Means table, deviations table, then End at cluster 1's screen.
  press({'x', 'x', KEY_END});
  EXPECT_EQ(profile(2), -2);
  const std::string report = clusout();
  // Only the means table was written, although the deviations table was shown on screen.
  EXPECT_EQ(report.substr(0, 26), "Cluster Means and F Ratios");
  EXPECT_EQ(report.find("Deviations"), std::string::npos);
  // The summary stays empty, since the profile stopped before writing it.
  EXPECT_EQ(summary(), "");
}

TEST_F(ClusterProfileTest, WrittenSortedListsNameTheMoreExtremeClusters) {
  // Four clusters, the fourth empty. Variable 1: deviations 1, 2, 3; variable 2: -1, -0.5,
  // -2; variable 5 ties cluster 1's 1 on variable 1; variable 100 is cluster 1's highest.
  engine_->run.control.variables = 100;
  // Room for a whole cluster page of 100 variables without a further page break.
  engine_->run.control.lines_per_page = 200;
  engine_->run.clusout.open_for_append("clusout.01");
  ProfileStatistics stats;
  // Cluster sizes; the fourth cluster is empty.
  stats.sizes = {4, 3, 2, 0};
  auto& deviations = stats.deviations;
  deviations[0][0] = 1;
  deviations[1][0] = 2;
  deviations[2][0] = 3;
  deviations[0][1] = -1;
  deviations[1][1] = -0.5;
  deviations[2][1] = -2;
  deviations[0][4] = 1;
  deviations[0][99] = 4;
  deviations[1][2] = 5;  // cluster 1 is 0 there: nothing is more extreme than no deviation
  // Grand means of 1 except for variables 1, 2 and 100; clusters 1 to 3 get means of grand mean
  // plus deviation, and cluster 4's stay 0.
  stats.grand_means.fill(1);
  stats.grand_means[0] = 10;
  stats.grand_means[1] = 20;
  stats.grand_means[99] = 7.5;
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t v = 0; v < 100; ++v) stats.means[row][v] = stats.grand_means[v] + deviations[row][v];
  }
  LabelTable labels;
  labels[0] = "Likes the brand";
  labels[1] = "Price conscious";
  labels[99] = "Respondent's overall attitude!";
  write_sorted_variables(layout(), report(), 4, stats, labels);
  const std::vector<std::string> lines = lines_of(clusout());

  // Each cluster page takes the empty line and form-feed line of its break, three heading lines
  // and 100 variables; the final line is the empty string after the last CRLF.
  ASSERT_EQ(lines.size(), 4 * 105u + 1);  // per cluster: the page break, 3 heading lines, 100 variables
  EXPECT_EQ(lines[0], "");
  // The pager starts at page 1, so the first written break is to page 2.
  EXPECT_EQ(lines[1], "\f" + blanks(67) + "  Page    2");
  EXPECT_EQ(lines[2], "Cluster 1 Contains 4 Individuals.");
  // Written lists give the variable number three columns and the full 30-character label; the mean
  // is 7.5 + 4 = 11.50.
  EXPECT_EQ(lines[5], "100 Respondent's overall attitude!   11.50    4.00");
  // Variable 5 ties variable 1 at 1.00 and comes first, the higher number; with no label the label
  // column stays blank.
  EXPECT_EQ(lines[6], "  5 " + blanks(30) + "    2.00    1.00");
  // Clusters 2 and 3 lie further from the grand mean in the same direction (2 and 3), so they are
  // named as more extreme.
  EXPECT_EQ(lines[7], "  1 " + blanks(15) + "Likes the brand   11.00    1.00  2  3");
  EXPECT_EQ(lines[8], " 99 " + blanks(30) + "    1.00    0.00");
  EXPECT_EQ(lines[103], "  3 " + blanks(30) + "    1.00    0.00");
  // Variable 2 ends the list at -1; only cluster 3's -2 is more extreme, cluster 2's -0.5 is not.
  EXPECT_EQ(lines[104], "  2 " + blanks(15) + "Price conscious   19.00   -1.00  3");
  EXPECT_EQ(lines[105 + 2], "Cluster 2 Contains 3 Individuals.");
  // Cluster 2's highest deviation, 5 on variable 3, names no cluster, since cluster 1 is 0 there.
  EXPECT_EQ(lines[105 + 5], "  3 " + blanks(30) + "    6.00    5.00");
  EXPECT_EQ(lines[105 + 6], "  1 " + blanks(15) + "Likes the brand   12.00    2.00  3");
  // Clusters 1 (-1) and 3 (-2) are more extreme than cluster 2's -0.5.
  EXPECT_EQ(lines[105 + 104], "  2 " + blanks(15) + "Price conscious   19.50   -0.50  1  3");
  // Cluster 3 has the largest deviation on variable 1, so no cluster is named.
  EXPECT_EQ(lines[2 * 105 + 5], "  1 " + blanks(15) + "Likes the brand   13.00    3.00");
  // The empty cluster's page lists zeros from variable 100 down to variable 1.
  EXPECT_EQ(lines[3 * 105 + 2], "Cluster 4 Contains 0 Individuals.");
  EXPECT_EQ(lines[3 * 105 + 5], "100 Respondent's overall attitude!    0.00    0.00");
  EXPECT_EQ(lines[3 * 105 + 104], "  1 " + blanks(15) + "Likes the brand    0.00    0.00");
}

TEST_F(ClusterProfileTest, UnusableFilesEndOnTheirScreens) {
  // One way to damage the data file, and the text expected on the failure screen.
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::string rows;  // rows 10, 12 and 14 from column 10
  };
  const Case cases[] = {
      {"no data file", [] { std::remove("clusdat.01"); },
       "|NO CLUSDAT FILE IS AVAILABLE.|Press any key to continue.    4"},
      {"short data file", [] { std::filesystem::resize_file("clusdat.01", 8 + 5 * 12 + 4); },
       "|THERE IS AN ERROR READING THE CLUSDAT FILE.|Press any key to continue.    5"},
  };
  for (const Case& c : cases) {
    use_solution(SMALL_VALUES, SMALL_MEMBERS, 2, {"Age", "Income"});
    c.damage();
    // One key answers the failure screen's pause.
    keys().press(' ');
    // The profile must end the program with the engine's failure status rather than return.
    EXPECT_EQ(ending_status([&] { profile(2); }), ENGINE_FAILURE_STATUS) << c.name;
    const ScreenState& screen = waits().back();
    // The number at the end of the prompt row equals the location code the next test expects in
    // the fault for the same damage.
    EXPECT_EQ(trimmed_row(screen, 10, 10) + "|" + trimmed_row(screen, 12, 10) + "|" + trimmed_row(screen, 14, 10),
              c.rows)
        << c.name;
  }
  // One beep per failure screen.
  EXPECT_EQ(keys().log().beeps, 2);
}

// The profile's records come back as a fault, kind and location code, without a screen or the
// end of the program; profile_clusters turns it into the screens above.
TEST_F(ClusterProfileTest, RecordsThatCannotBeReadComeBackAsAFault) {
  // Each damage with the fault's expected kind and location code.
  const std::pair<std::function<void()>, std::pair<int, int>> cases[] = {
      {[] { std::remove("clusdat.01"); }, {1, 4}},
      {[] { std::filesystem::resize_file("clusdat.01", 8 + 5 * 12 + 4); }, {2, 5}},
  };
  for (const auto& [damage, expected] : cases) {
    use_solution(SMALL_VALUES, SMALL_MEMBERS, 2, {"Age", "Income"});
    damage();
    // Read directly, a failure comes back as a RecordsFault in the variant instead of records.
    const auto found = profile_records(engine_->run);
    const auto* fault = std::get_if<RecordsFault>(&found);
    ASSERT_NE(fault, nullptr);
    EXPECT_EQ(std::make_pair(fault->kind, fault->location), expected);
  }
  // No screen waited for a key: reading the records shows nothing.
  EXPECT_TRUE(waits().empty());
}

}  // namespace
}  // namespace korvan
