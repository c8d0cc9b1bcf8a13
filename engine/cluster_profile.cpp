#include "engine/cluster_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "engine/data_file.h"
#include "engine/engine_fail.h"
#include "engine/f_ratio.h"
#include "engine/file_names.h"
#include "engine/membership_file.h"
#include "engine/core/thread_pool.h"
#include "engine/run_checks.h"

namespace korvan {

namespace {

constexpr int TABLE_FIRST_ROW = 8;
constexpr int TABLE_PAGE_END = 23;  // rows 8 to 22 hold fifteen variables
constexpr int SORTED_SCREEN_LINES = 20;

void append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& text, const char* format, ...) {
  char piece[256];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (length > 0) text.append(piece, static_cast<std::size_t>(std::min<int>(length, sizeof piece - 1)));
}

void page_break(EngineState& engine, int lines) {
  report_page_break(engine.pages.pager, engine.run.clusout, lines, engine.run.control.lines_per_page);
}

// The label column narrows as clusters are added, so that all k clusters fit on one line.
struct LabelColumn {
  int blanks;  // after "Cluster Number" and "Cluster Size  "
  int width;
};

LabelColumn label_column(int k) {
  if (k <= 6) return {20, 30};
  if (k == 7) return {10, 20};
  return {0, 10};
}

std::string header_row(int k) {
  std::string row = "Cluster Number" + std::string(static_cast<std::size_t>(label_column(k).blanks), ' ');
  for (int c = 1; c <= k; ++c) append(row, "  %3d ", c);
  return row + "  --F--";
}

std::string size_row(int k, const ProfileStatistics& stats) {
  std::string row = "Cluster Size  " + std::string(static_cast<std::size_t>(label_column(k).blanks), ' ');
  for (int c = 0; c < k - 1; ++c) append(row, "%5d ", stats.sizes[static_cast<std::size_t>(c)]);
  append(row, "%5d", stats.sizes[static_cast<std::size_t>(k - 1)]);
  row += " " + figure_field(stats.overall_f, 7, 2);
  return row;
}

std::string cut(const std::string& label, int width) { return label.substr(0, static_cast<std::size_t>(width)); }

// Variable numbers of 100 and above have no room in the two-digit column.
std::string two_digit_number(int number) {
  std::string text;
  if (number < 100) {
    append(text, "%2d", number);
  } else {
    text = "00";
  }
  return text;
}

std::string variable_row(int k, int v, const ProfileStatistics& stats, const ClusterColumns& values,
                         const LabelTable& labels) {
  const int width = label_column(k).width;
  std::string row = two_digit_number(v + 1);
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
  sort_descending(sorted.count, sorted.values.data(), sorted.numbers.data());
  for (std::size_t i = 0; i < without_values.size(); ++i) {
    const auto at = static_cast<std::size_t>(sorted.count) + i;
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
  for (int i = 0; i < SORTED_SCREEN_LINES && i < listed && sorted.values[static_cast<std::size_t>(i)] >= 0.0; ++i) {
    const auto at = static_cast<std::size_t>(i);
    set_cursor(4 + i, 5);
    screen_printf("%s", sorted_screen_line(sorted.numbers[at], labels, sorted.values[at]).c_str());
  }
  for (int i = 0; i < SORTED_SCREEN_LINES && i < listed && sorted.values[static_cast<std::size_t>(listed - 1 - i)] <= 0.0;
       ++i) {
    const auto at = static_cast<std::size_t>(listed - 1 - i);
    set_cursor(4 + i, 45);
    screen_printf("%s", sorted_screen_line(sorted.numbers[at], labels, sorted.values[at]).c_str());
  }
}

// The profile as the run record keeps it, every figure as the reports print it.
void record_profile(int outliers, int variables, int k, const ProfileStatistics& stats, SectionFigures& section) {
  section.outliers = outliers;
  section.sizes.assign(stats.sizes.begin(), stats.sizes.begin() + k);
  section.means.assign(static_cast<std::size_t>(k), {});
  double between = 0.0;
  double total = 0.0;
  for (int v = 0; v < variables; ++v) {
    const auto at = static_cast<std::size_t>(v);
    for (std::size_t c = 0; c < static_cast<std::size_t>(k); ++c) section.means[c].push_back(as_printed(stats.means[c][at], 2));
    section.grand_means.push_back(as_printed(stats.grand_means[at], 2));
    section.f_ratios.push_back(as_printed(stats.f_ratios[at], 2));
    between += stats.between_squares[at];
    total += stats.between_squares[at] + stats.within_squares[at];
  }
  section.overall_f = as_printed(stats.overall_f, 2);
  section.variance_explained = as_printed(total > 0.0 ? 100.0 * between / total : 0.0, 2);
}

// The run's k-cluster solution, as the passes over the records take it.
void take_solution_memberships(EngineState& engine, int k) { engine.tables.members_a = engine.run.solutions.of(k); }

}  // namespace

namespace {

template <typename Value>
void add_one_to_cluster_sums(int variables, int cluster, const Value* values, ProfileStatistics& stats) {
  const auto row = static_cast<std::size_t>(cluster - 1);
  ++stats.sizes[row];
  const bool first = stats.clustered++ == 0;
  for (int v = 0; v < variables; ++v) {
    const auto at = static_cast<std::size_t>(v);
    const double x = values[v];
    stats.sums[row][at] += x;
    stats.grand_sums[at] += x;
    stats.lowest[at] = first ? x : std::min(stats.lowest[at], x);
    stats.highest[at] = first ? x : std::max(stats.highest[at], x);
  }
}

template <typename Value>
void add_one_to_within_squares(int variables, int cluster, const Value* values, ProfileStatistics& stats) {
  const auto& means = stats.means[static_cast<std::size_t>(cluster - 1)];
  for (int v = 0; v < variables; ++v) {
    const auto at = static_cast<std::size_t>(v);
    const double difference = static_cast<double>(values[v]) - means[at];
    stats.within_squares[at] += difference * difference;
  }
}

}  // namespace

void add_to_cluster_sums(int variables, int cluster, const float* values, ProfileStatistics& stats) {
  add_one_to_cluster_sums(variables, cluster, values, stats);
}

void add_to_cluster_sums(int variables, int cluster, const double* values, ProfileStatistics& stats) {
  add_one_to_cluster_sums(variables, cluster, values, stats);
}

void compute_means(int variables, int k, ProfileStatistics& stats) {
  int clustered = 0;  // T
  for (int c = 0; c < k; ++c) clustered += stats.sizes[static_cast<std::size_t>(c)];
  for (int v = 0; v < variables; ++v) {
    const auto at = static_cast<std::size_t>(v);
    stats.grand_means[at] = clustered > 0 ? stats.grand_sums[at] / clustered : 0.0;
  }
  for (int c = 0; c < k; ++c) {
    const auto row = static_cast<std::size_t>(c);
    const int size = stats.sizes[row];
    for (int v = 0; v < variables; ++v) {
      const auto at = static_cast<std::size_t>(v);
      stats.means[row][at] = size != 0 ? stats.sums[row][at] / size : 0.0;
      stats.deviations[row][at] = size != 0 ? stats.means[row][at] - stats.grand_means[at] : 0.0;
    }
  }
}

void add_to_within_squares(int variables, int cluster, const float* values, ProfileStatistics& stats) {
  add_one_to_within_squares(variables, cluster, values, stats);
}

void add_to_within_squares(int variables, int cluster, const double* values, ProfileStatistics& stats) {
  add_one_to_within_squares(variables, cluster, values, stats);
}

double compute_f_ratios(int variables, int k, ProfileStatistics& stats) {
  int clustered = 0;  // T
  for (int c = 0; c < k; ++c) clustered += stats.sizes[static_cast<std::size_t>(c)];
  OverallFRatio overall;
  for (int v = 0; v < variables; ++v) {
    const auto at = static_cast<std::size_t>(v);
    double between = 0.0;
    for (int c = 0; c < k; ++c) {
      const auto row = static_cast<std::size_t>(c);
      const int size = stats.sizes[row];
      if (size == 0) continue;
      const double difference = stats.means[row][at] - stats.grand_means[at];
      between += size * (difference * difference);
    }
    stats.between_squares[at] = between;
    const double within = stats.within_squares[at];
    stats.between_mean_squares[at] = k > 1 ? between / (k - 1) : between;
    stats.within_mean_squares[at] = clustered > k ? within / (clustered - k) : within;
    stats.f_ratios[at] = f_ratio_of(between, within, k - 1, clustered - k, stats.varies(v));
    overall.add(between, within, k - 1, clustered - k, stats.varies(v));
  }
  stats.overall_f = overall.value();
  return stats.overall_f;
}

namespace {


// The clustered respondents' numbers in file order; counts the outliers and passes over bytes
// above the clusters.
std::vector<std::int32_t> clustered_respondents(const EngineState& engine, int k, int& outliers) {
  std::vector<std::int32_t> clustered;
  clustered.reserve(static_cast<std::size_t>(engine.run.respondents_present));
  outliers = 0;
  for (int r = 0; r < engine.run.respondents_present; ++r) {
    const int m = engine.tables.members_a[static_cast<std::size_t>(r)] - MEMBER_BASE;
    if (m == 0) ++outliers;
    if (m >= 1 && m <= k) clustered.push_back(r);
  }
  return clustered;
}

// Runs part(first, width) for every group of variables, first to first + width - 1; the groups
// are shared among the engine's threads. Each variable's figures are formed by one group alone,
// respondent after respondent in file order, whatever the threads.
constexpr int VARIABLE_GROUP = 16;

template <typename Part>
void by_variable_groups(const EngineState& engine, int variables, Part part) {
  const int groups = (variables + VARIABLE_GROUP - 1) / VARIABLE_GROUP;
  const auto group_part = [&](int group) {
    const int first = group * VARIABLE_GROUP;
    part(first, std::min(VARIABLE_GROUP, variables - first));
  };
  if (engine.settings.threads > 1 && groups > 1) {
    ThreadPool pool(std::min(engine.settings.threads, groups) - 1);
    pool.run(groups, group_part);
  } else {
    SerialSplitter serial;
    serial.run(groups, group_part);
  }
}

}  // namespace

std::variant<std::shared_ptr<const DataRecords>, RecordsFault> profile_records(const EngineState& engine) {
  return records_as_met(engine.run.control.run_number, engine.run.control.variables, engine.run.respondents_present, engine.run.data,
                        LOCATION_PROFILE_OPEN, LOCATION_PROFILE_RECORD);
}

// Each group's figures are gathered in its own table and stored once at its end, so that the
// threads never write into the same cache line while they add.
void accumulate_cluster_sums(EngineState& engine, int k, const DataRecords& data, ProfileStatistics& stats) {
  const int variables = engine.run.control.variables;
  stats = ProfileStatistics{};
  int outliers = 0;
  const std::vector<std::int32_t> clustered = clustered_respondents(engine, k, outliers);
  engine.section.outliers = static_cast<std::int16_t>(outliers);
  for (const std::int32_t r : clustered) {
    ++stats.sizes[static_cast<std::size_t>(engine.tables.members_a[static_cast<std::size_t>(r)] - MEMBER_BASE - 1)];
  }
  stats.clustered = static_cast<int>(clustered.size());
  by_variable_groups(engine, variables, [&](int first, int width) {
    std::array<std::array<double, VARIABLE_GROUP>, MAX_CLUSTERS> sums{};
    std::array<double, VARIABLE_GROUP> grand{};
    std::array<float, VARIABLE_GROUP> lowest{};
    std::array<float, VARIABLE_GROUP> highest{};
    if (!clustered.empty()) {
      std::copy_n(data.values(clustered.front()) + first, width, lowest.begin());
      std::copy_n(data.values(clustered.front()) + first, width, highest.begin());
    }
    for (const std::int32_t r : clustered) {
      auto& own = sums[static_cast<std::size_t>(engine.tables.members_a[static_cast<std::size_t>(r)] - MEMBER_BASE - 1)];
      const float* x = data.values(r) + first;
      for (int v = 0; v < width; ++v) {
        const auto at = static_cast<std::size_t>(v);
        const double value = x[v];
        own[at] += value;
        grand[at] += value;
        lowest[at] = std::min(lowest[at], x[v]);
        highest[at] = std::max(highest[at], x[v]);
      }
    }
    for (int v = 0; v < width; ++v) {
      const auto at = static_cast<std::size_t>(first + v);
      for (std::size_t c = 0; c < static_cast<std::size_t>(k); ++c) stats.sums[c][at] = sums[c][static_cast<std::size_t>(v)];
      stats.grand_sums[at] = grand[static_cast<std::size_t>(v)];
      stats.lowest[at] = lowest[static_cast<std::size_t>(v)];
      stats.highest[at] = highest[static_cast<std::size_t>(v)];
    }
  });
  compute_means(variables, k, stats);
}

void accumulate_within_squares(const EngineState& engine, int k, const DataRecords& data, ProfileStatistics& stats) {
  int outliers = 0;
  const std::vector<std::int32_t> clustered = clustered_respondents(engine, k, outliers);
  by_variable_groups(engine, engine.run.control.variables, [&](int first, int width) {
    std::array<double, VARIABLE_GROUP> within{};
    std::copy(stats.within_squares.begin() + first, stats.within_squares.begin() + first + width, within.begin());
    for (const std::int32_t r : clustered) {
      const auto& means = stats.means[static_cast<std::size_t>(engine.tables.members_a[static_cast<std::size_t>(r)] - MEMBER_BASE - 1)];
      const float* x = data.values(r) + first;
      for (int v = 0; v < width; ++v) {
        const double difference = static_cast<double>(x[v]) - means[static_cast<std::size_t>(first + v)];
        within[static_cast<std::size_t>(v)] += difference * difference;
      }
    }
    std::copy(within.begin(), within.begin() + width, stats.within_squares.begin() + first);
  });
}

void show_profile_table(const EngineState& engine, int k, const ProfileStatistics& stats, const ClusterColumns& values,
                        const LabelTable& labels) {
  const int variables = engine.run.control.variables;
  const bool pause = engine.run.control.pause_each_screen != 0;
  for (;;) {
    set_cursor(5, 0);
    screen_printf("%s\n", header_row(k).c_str());
    set_cursor(6, 0);
    screen_printf("%s\n", size_row(k, stats).c_str());
    blank_rows_from_bottom_to(TABLE_FIRST_ROW);
    int next_row = TABLE_FIRST_ROW;
    for (int v = 0; v < variables; ++v) {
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
    if (variables <= TABLE_PAGE_END - TABLE_FIRST_ROW) {
      clear_line_from(24, 0);
      if (pause) prompt_and_wait(24, 27, "Press any key to continue.");
      return;
    }
    if (!pause) return;
    if (prompt_and_wait(24, 10, "Press ENTER to display again, ", "or any other key to continue.") != KEY_ENTER) {
      return;
    }
  }
}

void write_profile_table(EngineState& engine, int k, const ProfileStatistics& stats, const ClusterColumns& values,
                         const LabelTable& labels) {
  ReportFile& report = engine.run.clusout;
  if (engine.section.outliers > 0) {
    report.printf("Number of outliers: %d", engine.section.outliers);
    page_break(engine, 1);
  }
  report.printf("%s", header_row(k).c_str());
  page_break(engine, 1);
  report.printf("%s", size_row(k, stats).c_str());
  page_break(engine, 1);
  for (int v = 0; v < engine.run.control.variables; ++v) {
    report.printf("%s", variable_row(k, v, stats, values, labels).c_str());
    page_break(engine, 1);
  }
}

void sort_descending(int n, double* values, std::int16_t* numbers) {
  for (int i = 0; i < n - 1; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (!(values[i] > values[j])) {
        std::swap(values[i], values[j]);
        std::swap(numbers[i], numbers[j]);
      }
    }
  }
}

int show_sorted_variables(const EngineState& engine, int k, const ProfileStatistics& stats, const LabelTable& labels) {
  const bool pause = engine.run.control.pause_each_screen != 0;
  for (int c = 0; c < k; ++c) {
    show_cluster_screen(engine.run.control.variables, c, stats, labels);
    if (pause && c != k - 1 && prompt_and_wait(24, 27, "Press any key to continue.") == KEY_END) return -2;
  }
  if (!pause) return 0;
  char review[64];
  std::snprintf(review, sizeof review, "Press ENTER to review the %d-cluster solution,", k);
  return prompt_and_wait(24, 2, review, " or any other key to continue.") == KEY_ENTER ? -1 : 0;
}

void write_sorted_variables(EngineState& engine, int k, const ProfileStatistics& stats, const LabelTable& labels) {
  ReportFile& report = engine.run.clusout;
  const int variables = engine.run.control.variables;
  for (int c = 0; c < k; ++c) {
    const auto row = static_cast<std::size_t>(c);
    const SortedDeviations sorted = sorted_deviations(variables, c, stats);
    page_break(engine, FORCE_NEW_PAGE);
    report.printf("Cluster %d ", c + 1);
    report.printf("Contains %d Individuals.\n", stats.sizes[row]);
    report.printf("(Variables Sorted by Cluster's ");
    report.printf("Means as Deviations from Grand Means)");
    report.printf("\n                                ");
    report.printf("      Mean     Dev  More Extreme");
    page_break(engine, 3);
    for (int i = 0; i < variables; ++i) {
      const int number = sorted.numbers[static_cast<std::size_t>(i)];
      const auto at = static_cast<std::size_t>(number - 1);
      const double deviation = sorted.values[static_cast<std::size_t>(i)];
      report.printf("%3d %30s %s %s", number, labels[at].c_str(), figure_field(stats.means[row][at], 7, 2).c_str(),
                    figure_field(deviation, 7, 2).c_str());
      for (int t = 0; t < k; ++t) {
        if (t == c) continue;
        const double other = stats.deviations[static_cast<std::size_t>(t)][at];
        if ((deviation > 0.0 && other > deviation) || (deviation < 0.0 && other < deviation)) {
          report.printf("%3d", t + 1);
        }
      }
      page_break(engine, 1);
    }
  }
}

int profile_clusters(EngineState& engine, int k) {
  // Too large for the stack; allocated for the call.
  const auto label_table = std::make_unique<LabelTable>();
  const auto statistics = std::make_unique<ProfileStatistics>();
  LabelTable& labels = *label_table;
  ProfileStatistics& stats = *statistics;
  const int variables = engine.run.control.variables;

  clear_screen();
  read_labels(engine.run.control.run_number, labels);
  take_solution_memberships(engine, k);
  set_cursor(10, 24);
  screen_printf("Computing Averages and F Ratios.\n");
  const auto records = profile_records(engine);
  if (const auto* fault = std::get_if<RecordsFault>(&records)) data_file_error(fault->kind, fault->location);
  const DataRecords& data = *std::get<std::shared_ptr<const DataRecords>>(records);
  accumulate_cluster_sums(engine, k, data, stats);
  accumulate_within_squares(engine, k, data, stats);
  compute_f_ratios(variables, k, stats);
  clear_line_from(10, 0);

  record_profile(engine.section.outliers, variables, k, stats, engine.section.figures);

  if (engine.section.outliers > 0) {
    set_cursor(3, 2);
    screen_printf("Number of outliers: %d", engine.section.outliers);
  }
  set_cursor(4, 27);
  screen_printf("Cluster Means and F Ratios");
  show_profile_table(engine, k, stats, stats.means, labels);

  clear_screen();
  engine.run.clusout.printf("Cluster Means and F Ratios");
  page_break(engine, 1);
  write_profile_table(engine, k, stats, stats.means, labels);

  // The reports are written only once the user leaves the review, so nothing is written twice.
  for (;;) {
    clear_screen();
    set_cursor(4, 15);
    screen_printf("Means as Deviations from Grand Means and F Ratios\n\n");
    show_profile_table(engine, k, stats, stats.deviations, labels);
    clear_screen();
    const int answer = show_sorted_variables(engine, k, stats, labels);
    if (answer == -2) return -2;
    if (answer == 0) break;
  }

  clear_screen();
  set_cursor(10, 30);
  screen_printf("Writing CLUSOUT File");
  page_break(engine, FORCE_NEW_PAGE);
  engine.run.clusout.printf("Means as Deviations from Grand Means");
  engine.run.clusout.printf(" and F Ratios");
  engine.run.summary.printf("%s\n", header_row(k).c_str());
  engine.run.summary.printf("%s", size_row(k, stats).c_str());
  page_break(engine, 1);
  write_profile_table(engine, k, stats, stats.deviations, labels);
  write_sorted_variables(engine, k, stats, labels);
  clear_line_from(10, 30);
  return 0;
}

}  // namespace korvan
