/*
 * Shows and writes a solution's profile. It builds a table of per-cluster means or deviations for
 * each variable with F ratios, and a per-cluster listing of variables sorted by deviation. The row
 * builders (header, size and variable rows) are shared by the screen and report forms, so both
 * print the same columns. The screen functions page by screen rows and wait for keys when pausing
 * is asked for. The report functions call report_page_break after each line group so the pager can
 * count lines. sorted_deviations supplies the order for both sorted listings.
 */
#include "engine/profile_screens.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "statistics/f_ratio.h"

namespace korvan {

namespace {

// Rows 8 to 22 hold table lines; row 24 holds the prompts.
constexpr int TABLE_FIRST_ROW = 8;
constexpr int TABLE_PAGE_END = 23;  // rows 8 to 22 hold fifteen variables
// Each side of a cluster screen lists at most 20 variables, on rows 4 to 23.
constexpr int SORTED_SCREEN_LINES = 20;

void append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& text, const char* format, ...) {
  char piece[256];
  va_list args;
  va_start(args, format);
  // vsnprintf returns the length the text would have had, so the result is capped at 255, the
  // characters that fit in the buffer.
  const int length = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  // A negative length (an encoding error) or an empty result appends nothing.
  if (length > 0) text.append(piece, static_cast<std::size_t>(std::min<int>(length, sizeof piece - 1)));
}

void page_break(const ProfileLayout& layout, const ProfileReport& report, int lines) {
  report_page_break(report.pager, report.clusout, lines, layout.lines_per_page);
}

// The label column narrows as clusters are added, so that all k clusters fit on one line.
struct LabelColumn {
  int blanks;  // after "Cluster Number" and "Cluster Size  "
  int width;
};

// For k = 7, ten blanks follow the row titles and labels are cut to 20 characters; from k = 8
// there are no blanks and labels are cut to 10.
LabelColumn label_column(int k) {
  if (k <= 6) return {20, 30};
  if (k == 7) return {10, 20};
  return {0, 10};
}

}  // namespace

std::string profile_header_row(int k) {
  std::string row = "Cluster Number" + std::string(static_cast<std::size_t>(label_column(k).blanks), ' ');
  for (int c = 1; c <= k; ++c) append(row, "  %3d ", c);
  return row + "  --F--";
}

std::string profile_size_row(int k, const ProfileStatistics& stats) {
  std::string row = "Cluster Size  " + std::string(static_cast<std::size_t>(label_column(k).blanks), ' ');
  // Every size but the last carries a trailing blank; the last leaves room for the blank placed
  // before the F field.
  for (int c = 0; c < k - 1; ++c) append(row, "%5d ", stats.sizes[static_cast<std::size_t>(c)]);
  append(row, "%5d", stats.sizes[static_cast<std::size_t>(k - 1)]);
  row += " " + figure_field(stats.overall_f, 7, 2);
  return row;
}

namespace {

std::string cut(const std::string& label, int width) { return label.substr(0, static_cast<std::size_t>(width)); }

// Variable numbers of 100 and above have no room in the two-digit column.
std::string two_digit_number(int number) {
  std::string text;
  if (number < 100) {
    append(text, "%2d", number);
  } else {
    // Any number of 100 or more prints as "00".
    text = "00";
  }
  return text;
}

std::string variable_row(int k, int v, const ProfileStatistics& stats, const ClusterColumns& values,
                         const LabelTable& labels) {
  const int width = label_column(k).width;
  std::string row = two_digit_number(v + 1);
  // The label is cut to the column width, then right-aligned in it by %*s.
  append(row, " %*s", width, cut(labels[static_cast<std::size_t>(v)], width).c_str());
  // A cluster without values on the variable (a profile of other variables) shows "-".
  for (int c = 0; c < k; ++c) row += " " + figure_field(values[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)], 5, 1);
  row += " " + figure_field(stats.f_ratios[static_cast<std::size_t>(v)], 7, 2);
  return row;
}

void blank_rows_from_bottom_to(int top) {
  for (int row = SCREEN_ROWS - 1; row >= top; --row) clear_line_from(row, 0);
}

// Keys typed before the prompt must not answer it.
std::uint16_t prompt_and_wait(int row, int column, const char* first, const char* second = "") {
  flush_keys();
  clear_line_from(row, 0);
  set_cursor(row, column);
  screen_printf("%s%s", first, second);
  flush_keys();
  return get_key();
}

// The cluster's deviations with their variable numbers (1-based), sorted; variables on which the
// cluster has no values (a profile of other variables) follow, unsorted, after `count`.
struct SortedDeviations {
  std::array<double, MAX_VARIABLES> values;
  std::array<std::int16_t, MAX_VARIABLES> numbers;
  int count = 0;
};

// Variables whose deviation is NaN are set aside; the rest are sorted with their numbers kept in
// step.
SortedDeviations sorted_deviations(int variables, int c, const ProfileStatistics& stats) {
  SortedDeviations sorted{};
  std::vector<std::int16_t> without_values;
  for (int v = 0; v < variables; ++v) {
    const double deviation = stats.deviations[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)];
    if (std::isnan(deviation)) {
      without_values.push_back(static_cast<std::int16_t>(v + 1));
      continue;
    }
    sorted.values[static_cast<std::size_t>(sorted.count)] = deviation;
    sorted.numbers[static_cast<std::size_t>(sorted.count)] = static_cast<std::int16_t>(v + 1);
    ++sorted.count;
  }
  // sort_descending reorders values and numbers together, so each number stays with its deviation.
  sort_descending(sorted.count, sorted.values.data(), sorted.numbers.data());
  for (std::size_t i = 0; i < without_values.size(); ++i) {
    const auto at = static_cast<std::size_t>(sorted.count) + i;
    // The set-aside variables are stored after count with F_UNDEFINED, in their original order.
    sorted.values[at] = F_UNDEFINED;
    sorted.numbers[at] = without_values[i];
  }
  return sorted;
}

std::string sorted_screen_line(int number, const LabelTable& labels, double deviation) {
  std::string line = two_digit_number(number);
  append(line, " %20s %7.2f", cut(labels[static_cast<std::size_t>(number - 1)], 20).c_str(), deviation);
  return line;
}

void show_cluster_screen(int variables, int c, const ProfileStatistics& stats, const LabelTable& labels) {
  const SortedDeviations sorted = sorted_deviations(variables, c, stats);
  clear_screen();
  set_cursor(0, 22);
  screen_printf("Cluster %d ", c + 1);
  screen_printf("Contains %d Individuals.", stats.sizes[static_cast<std::size_t>(c)]);
  set_cursor(1, 6);
  screen_printf("(Variables Sorted by Cluster's Means ");
  screen_printf("as Deviations from Grand Means)");
  set_cursor(3, 5);
  screen_printf("Most Positive on Variables:");
  set_cursor(3, 45);
  screen_printf("Most Negative on Variables:");
  const int listed = sorted.count;
  // The left column runs from the largest deviation down and stops at the first negative one.
  for (int i = 0; i < SORTED_SCREEN_LINES && i < listed && sorted.values[static_cast<std::size_t>(i)] >= 0.0; ++i) {
    const auto at = static_cast<std::size_t>(i);
    set_cursor(4 + i, 5);
    screen_printf("%s", sorted_screen_line(sorted.numbers[at], labels, sorted.values[at]).c_str());
  }
  // The right column runs from the smallest deviation up and stops at the first positive one. A
  // deviation of exactly zero can therefore appear in both columns.
  for (int i = 0; i < SORTED_SCREEN_LINES && i < listed && sorted.values[static_cast<std::size_t>(listed - 1 - i)] <= 0.0;
       ++i) {
    const auto at = static_cast<std::size_t>(listed - 1 - i);
    set_cursor(4 + i, 45);
    screen_printf("%s", sorted_screen_line(sorted.numbers[at], labels, sorted.values[at]).c_str());
  }
}

}  // namespace

void show_profile_table(const ProfileLayout& layout, int k, const ProfileStatistics& stats,
                        const ClusterColumns& values, const LabelTable& labels) {
  const int variables = layout.variables;
  const bool pause = layout.pause_each_screen;
  // The loop repeats the whole table only when ENTER answers the prompt after a table longer than
  // one screen.
  for (;;) {
    set_cursor(5, 0);
    screen_printf("%s\n", profile_header_row(k).c_str());
    set_cursor(6, 0);
    screen_printf("%s\n", profile_size_row(k, stats).c_str());
    blank_rows_from_bottom_to(TABLE_FIRST_ROW);
    int next_row = TABLE_FIRST_ROW;
    for (int v = 0; v < variables; ++v) {
      // After fifteen rows the screen is full, so the next variable starts a fresh page.
      if (next_row == TABLE_PAGE_END) {
        clear_line_from(24, 0);
        // End here leaves only this table; the profile goes on.
        if (pause && prompt_and_wait(24, 27, "Press any key to continue.") == KEY_END) return;
        blank_rows_from_bottom_to(TABLE_FIRST_ROW);
        next_row = TABLE_FIRST_ROW;
      }
      set_cursor(next_row, 0);
      screen_printf("%s", variable_row(k, v, stats, values, labels).c_str());
      ++next_row;
    }
    // A table of up to fifteen variables fits one screen: it prompts once (when pausing) and never
    // offers a repeat.
    if (variables <= TABLE_PAGE_END - TABLE_FIRST_ROW) {
      clear_line_from(24, 0);
      if (pause) prompt_and_wait(24, 27, "Press any key to continue.");
      return;
    }
    // Without pausing, a long table goes by page after page with no stop and is shown once.
    if (!pause) return;
    if (prompt_and_wait(24, 10, "Press ENTER to display again, ", "or any other key to continue.") != KEY_ENTER) {
      return;
    }
  }
}

void write_profile_table(const ProfileLayout& layout, const ProfileReport& pages, int k, const ProfileStatistics& stats,
                         const ClusterColumns& values, const LabelTable& labels) {
  ReportFile& report = pages.clusout;
  // The outlier line appears only when the solution has outliers, and it takes one report line.
  if (layout.outliers > 0) {
    report.printf("Number of outliers: %d", layout.outliers);
    page_break(layout, pages, 1);
  }
  report.printf("%s", profile_header_row(k).c_str());
  page_break(layout, pages, 1);
  report.printf("%s", profile_size_row(k, stats).c_str());
  page_break(layout, pages, 1);
  for (int v = 0; v < layout.variables; ++v) {
    report.printf("%s", variable_row(k, v, stats, values, labels).c_str());
    page_break(layout, pages, 1);
  }
}

int show_sorted_variables(const ProfileLayout& layout, int k, const ProfileStatistics& stats,
                          const LabelTable& labels) {
  const bool pause = layout.pause_each_screen;
  for (int c = 0; c < k; ++c) {
    show_cluster_screen(layout.variables, c, stats, labels);
    // The last cluster gets no continue prompt, because the review prompt below takes its place.
    if (pause && c != k - 1 && prompt_and_wait(24, 27, "Press any key to continue.") == KEY_END) return -2;
  }
  if (!pause) return 0;
  char review[64];
  std::snprintf(review, sizeof review, "Press ENTER to review the %d-cluster solution,", k);
  // When not pausing, the function returns 0 before any prompt, so -1 is possible only with
  // pausing.
  return prompt_and_wait(24, 2, review, " or any other key to continue.") == KEY_ENTER ? -1 : 0;
}

void write_sorted_variables(const ProfileLayout& layout, const ProfileReport& pages, int k, const ProfileStatistics& stats,
                            const LabelTable& labels) {
  ReportFile& report = pages.clusout;
  const int variables = layout.variables;
  for (int c = 0; c < k; ++c) {
    const auto row = static_cast<std::size_t>(c);
    const SortedDeviations sorted = sorted_deviations(variables, c, stats);
    // FORCE_NEW_PAGE puts each cluster on a page of its own.
    page_break(layout, pages, FORCE_NEW_PAGE);
    report.printf("Cluster %d ", c + 1);
    report.printf("Contains %d Individuals.\n", stats.sizes[row]);
    report.printf("(Variables Sorted by Cluster's ");
    report.printf("Means as Deviations from Grand Means)");
    report.printf("\n                                ");
    report.printf("      Mean     Dev  More Extreme");
    // The heading takes three report lines: the size sentence, the sorted-by sentence and the
    // column titles.
    page_break(layout, pages, 3);
    for (int i = 0; i < variables; ++i) {
      const int number = sorted.numbers[static_cast<std::size_t>(i)];
      const auto at = static_cast<std::size_t>(number - 1);
      const double deviation = sorted.values[static_cast<std::size_t>(i)];
      report.printf("%3d %30s %s %s", number, labels[at].c_str(), figure_field(stats.means[row][at], 7, 2).c_str(),
                    figure_field(deviation, 7, 2).c_str());
      for (int t = 0; t < k; ++t) {
        if (t == c) continue;
        const double other = stats.deviations[static_cast<std::size_t>(t)][at];
        // Lists the clusters lying further out in the same direction: a deviation of 0.5 lists
        // every other cluster above 0.5. A deviation of zero lists none.
        if ((deviation > 0.0 && other > deviation) || (deviation < 0.0 && other < deviation)) {
          report.printf("%3d", t + 1);
        }
      }
      page_break(layout, pages, 1);
    }
  }
}

}  // namespace korvan
