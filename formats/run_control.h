// One clustering run's description: a title and thirteen values in fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace korvan {

constexpr int MAX_RUNS = 20;
constexpr int MAX_TITLE_LENGTH = 60;
constexpr std::int16_t DEFAULT_SCREEN_COLOR = 31;
constexpr int RUN_VALUE_COUNT = 13;

struct RunControl {
  std::string title;                     // 0 to MAX_TITLE_LENGTH printable characters
  std::int16_t run_number = 0;           // 1 to 20; 0 marks an empty slot or the end of a batch
  std::int16_t respondents = 0;          // most respondents of the data file clustered
  std::int16_t variables = 0;            // clustering variables per respondent
  std::int16_t min_clusters = 0;         // smallest number of clusters solved
  std::int16_t max_clusters = 0;         // largest number of clusters solved
  std::int16_t replications = 0;         // replications from different starting points
  std::int16_t start_strategy = 0;       // 1 distance, 2 hierarchical, 3 density, 4 combined, 5 a priori
  std::int16_t max_iterations = 0;       // most reclassification passes
  std::int16_t pause_each_screen = 0;    // 1: wait for a key after each screen-full
  std::int16_t min_cluster_size = 0;     // smallest acceptable cluster when choosing; 0 and 1 off
  std::int16_t lines_per_page = 0;       // report lines per printed page
  std::int16_t color = 0;                // screen attribute of the run
  std::int16_t outlier_distance = 0;     // outlier multiple of the average distance; 0 off
};

// The thirteen values in file order, for readers and writers that walk them.
inline std::array<std::int16_t*, RUN_VALUE_COUNT> run_values(RunControl& run) {
  return {&run.run_number,    &run.respondents,       &run.variables,        &run.min_clusters,
          &run.max_clusters,  &run.replications,      &run.start_strategy,   &run.max_iterations,
          &run.pause_each_screen, &run.min_cluster_size, &run.lines_per_page, &run.color,
          &run.outlier_distance};
}

inline std::array<std::int16_t, RUN_VALUE_COUNT> run_values(const RunControl& run) {
  return {run.run_number,    run.respondents,       run.variables,        run.min_clusters,
          run.max_clusters,  run.replications,      run.start_strategy,   run.max_iterations,
          run.pause_each_screen, run.min_cluster_size, run.lines_per_page, run.color,
          run.outlier_distance};
}

inline constexpr std::array<const char*, RUN_VALUE_COUNT> RUN_VALUE_NAMES = {
    "run number",      "respondents",   "variables",      "minimum clusters", "maximum clusters",
    "replications",    "start strategy", "max iterations", "pause flag",      "min cluster size",
    "lines per page",  "colour",        "outlier distance"};

// The range of each value, in file order: the control values editor accepts no other, and the
// engine's reader refuses any other on the number as written, before it is stored in 16 bits.
struct RunValueRange {
  const char* name;  // as messages name the value
  long lowest;
  long highest;
};

inline constexpr long LARGEST_RUN_VALUE = INT16_MAX;

inline constexpr std::array<RunValueRange, RUN_VALUE_COUNT> RUN_VALUE_RANGES = {{
    {"run number", 1, MAX_RUNS},
    {"respondents", 1, 32000},
    {"variables", 1, 300},
    {"minimum clusters", 2, 10},
    {"maximum clusters", 2, 10},  // a maximum below the minimum makes a run without solutions
    {"replications", 1, 10},
    {"start strategy", 1, 5},
    {"maximum iterations", 1, 9999},
    {"pause each screen", 0, 1},
    {"minimum cluster size", 0, LARGEST_RUN_VALUE},
    {"lines per page", 1, LARGEST_RUN_VALUE},
    {"colour", 1, 127},
    {"outlier distance", 0, 10},
}};

// The start strategy that reads its starting solution from a file; it takes exactly one
// replication, as every replication would start alike.
constexpr std::int16_t START_FROM_FILE = 5;

// Whether a screen attribute can be a run's colour: 1 to 127 and not a multiple of 17, whose
// foreground and background are the same colour.
constexpr bool usable_color(long color) { return color >= 1 && color <= 127 && color % 17 != 0; }

// The values a new run starts from, in the given screen colour; the title stays empty and the
// respondents and variables 0, for the user to fill in.
inline RunControl new_run_defaults(std::int16_t run_number, std::int16_t color) {
  RunControl run;
  run.run_number = run_number;
  run.min_clusters = 2;
  run.max_clusters = 10;
  run.replications = 5;
  run.start_strategy = 4;
  run.max_iterations = 100;
  run.pause_each_screen = 0;
  run.min_cluster_size = 1;
  run.lines_per_page = 60;
  run.color = color;
  run.outlier_distance = 3;
  return run;
}

// The minimum cluster size of a run that data preparation makes: 5 % of its respondents, rounded
// up, and at least 2, so that the engine keeps no solution with a cluster of one or two
// respondents when a replication without one was found.
inline std::int16_t default_min_cluster_size(int respondents) {
  const int five_percent = (respondents * 5 + 99) / 100;
  return static_cast<std::int16_t>(five_percent < 2 ? 2 : five_percent);
}

// The control values editor's table: the run with number n lives in slot n - 1.
using RunTable = std::array<RunControl, MAX_RUNS>;

}  // namespace korvan
