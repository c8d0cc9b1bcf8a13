#include "analysis/solution_overview_screen.h"

#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"
#include "console/form_screen.h"
#include "formats/run_record.h"
#include "results/run_validation.h"

namespace korvan {

namespace {

constexpr int TABLE_ROW = 2;
constexpr int CHART_ROW = 14;
constexpr int LAST_ROW = 23;
constexpr std::size_t SCREEN_TEXT_WIDTH = 79;

// A line of the screen cut at spaces into pieces of at most 79 characters, the later ones indented.
std::vector<std::string> wrapped(const std::string& line) {
  std::vector<std::string> pieces;
  std::string rest = line;
  while (rest.size() > SCREEN_TEXT_WIDTH) {
    std::size_t cut = rest.rfind(' ', SCREEN_TEXT_WIDTH);
    if (cut == std::string::npos || cut < 8) cut = SCREEN_TEXT_WIDTH;
    pieces.push_back(rest.substr(0, cut));
    rest = "    " + rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
  }
  pieces.push_back(rest);
  return pieces;
}

// The notes and the reading, wrapped to the screen.
std::vector<std::string> reading_lines(const SolutionOverview& overview) {
  std::vector<std::string> lines;
  for (const std::string& note : best_replication_notes(overview)) {
    for (const std::string& piece : wrapped(note)) lines.push_back(piece);
  }
  for (const std::string& piece : wrapped(overview_reading(overview))) lines.push_back(piece);
  return lines;
}

void show_title(const SolutionOverview& overview) {
  // A long run title goes on the row below rather than being cut at the screen's edge.
  const std::string heading = string_printf("Which number of clusters: run %d", overview.run_number);
  if (heading.size() + 2 + overview.title.size() < SCREEN_COLUMNS) {
    print_at(0, 0, heading + (overview.title.empty() ? "" : ", " + overview.title));
  } else {
    print_at(0, 0, heading + ",");
    print_at(1, 2, overview.title.substr(0, SCREEN_COLUMNS - 3));
  }
}

// The first page: the table, the notes and the reading where they fit, and the chart.
void show_table_page(const SolutionOverview& overview) {
  clear_screen();
  show_title(overview);
  int row = TABLE_ROW;
  for (const std::string& line : overview_table_lines(overview)) print_at(row++, 0, line.substr(0, 79));
  const std::vector<std::string> reading = reading_lines(overview);
  // A blank row, then the lines, all above the chart.
  if (row + 1 + static_cast<int>(reading.size()) <= CHART_ROW) {
    ++row;
    for (const std::string& line : reading) print_at(row++, 0, line);
  } else if (row < CHART_ROW) {
    // Where the table leaves no row (a weighted table of many solutions), the bottom line says it.
    print_at(CHART_ROW - 1, 0, "PgDn shows the evidence beside reproducibility and its reading.");
  }
  row = CHART_ROW;
  for (const std::string& line : overview_chart_lines(overview)) print_at(row++, 0, line.substr(0, 79));
}

// The second page: the evidence table, the notes and the reading, then the elbow where it fits.
void show_evidence_page(const SolutionOverview& overview) {
  clear_screen();
  show_title(overview);
  int row = TABLE_ROW;
  for (const std::string& line : overview_evidence_lines(overview)) {
    for (const std::string& piece : wrapped(line)) {
      if (row <= LAST_ROW) print_at(row++, 0, piece);
    }
  }
  const std::vector<std::string> elbow = overview_elbow_lines(overview);
  if (!elbow.empty() && row + 1 + static_cast<int>(elbow.size()) <= LAST_ROW + 1) {
    ++row;
    for (const std::string& line : elbow) print_at(row++, 0, line.substr(0, 79));
  }
}

}  // namespace

void show_overview_help() {
  show_help_page("WHICH NUMBER OF CLUSTERS: HELP",
                 {
                     "Every solution of the run, one line per number of clusters k:",
                     "Reproducibility  of the chosen replication, in percent (- where the",
                     "                 replications are copies of one, as under strategy 1)",
                     "Agreement, Overall F, Explained, Smallest, %, Outliers  as in the reports",
                     "A star (*) marks a smallest cluster under the run's minimum or under 5 %.",
                     "",
                     "PgDn: the evidence from clusvalid (V makes or renews it): within sum of",
                     "squares (look for the elbow), Calinski-Harabasz, average silhouette, the",
                     "gap statistic with its standard error, and stability over subsamples; a",
                     "+ marks the k each criterion favours.  Look for agreement between the",
                     "criteria: near-100 % reproducibility at k = 2 is expected even where the",
                     "respondents form no segments.  A note says where the best replication",
                     "explains clearly more than the kept one.  Appended to whichk.NN.",
                     "",
                     "Any key, ESC among them, returns to the table.",
                 });
}

void show_overview(const SolutionOverview& given, const std::function<void()>& show_help) {
  SolutionOverview overview = given;
  bool evidence = false;
  for (;;) {
    if (evidence) {
      show_evidence_page(overview);
    } else {
      show_table_page(overview);
    }
    print_at(24, 4, evidence ? "PgUp the table, V validate with clusvalid, F1 help, other keys return."
                             : "PgDn the evidence, V validate with clusvalid, F1 help, other keys return.");
    flush_keys();
    const std::uint16_t key = get_key();
    if (key == KEY_F1) {
      show_help();
      continue;
    }
    if (key == KEY_PGDN || key == KEY_PGUP) {
      evidence = key == KEY_PGDN;
      continue;
    }
    if (key == 'V' || key == 'v') {
      if (validate_run_on_screen(overview.run_number, validation_threads())) {
        try {
          overview = solution_overview(read_run_record(overview.run_number), validity_record_if_any(overview.run_number));
          evidence = true;
        } catch (const RunRecordError&) {
          // The record was there a moment ago: the figures shown stay.
        }
      }
      continue;
    }
    return;
  }
}

}  // namespace korvan
