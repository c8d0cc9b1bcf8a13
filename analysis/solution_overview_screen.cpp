#include "analysis/solution_overview_screen.h"

#include "console/screen.h"
#include "console/screen_help.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"
#include "console/form_screen.h"

namespace korvan {

void show_overview_help() {
  show_help_page("WHICH NUMBER OF CLUSTERS: HELP",
                 {
                     "Every solution of the run, one line per number of clusters k:",
                     "",
                     "Reproducibility  of the chosen replication, in percent",
                     "Agreement        the mean agreement of all its replications",
                     "Overall F        the overall F ratio",
                     "Explained        the share of the variance explained, in percent",
                     "Smallest, %      the smallest cluster, in respondents and percent",
                     "Outliers         the respondents set aside",
                     "",
                     "A star (*) marks a solution whose smallest cluster is under the run's",
                     "minimum size or under 5 % of the respondents.  The chart shows",
                     "reproducibility and variance explained as bars: look for the number of",
                     "clusters where reproducibility stays high while the variance explained stops",
                     "growing much.  The same table is appended to whichk.NN.",
                     "",
                     "Any key, ESC among them, returns to the table.",
                 });
}

void show_overview(const SolutionOverview& overview, const std::function<void()>& show_help) {
  clear_screen();
  // A long run title goes on the row below rather than being cut at the screen's edge.
  const std::string heading = string_printf("Which number of clusters: run %d", overview.run_number);
  if (heading.size() + 2 + overview.title.size() < SCREEN_COLUMNS) {
    print_at(0, 0, heading + (overview.title.empty() ? "" : ", " + overview.title));
  } else {
    print_at(0, 0, heading + ",");
    print_at(1, 2, overview.title.substr(0, SCREEN_COLUMNS - 3));
  }
  int row = 2;
  for (const std::string& line : overview_table_lines(overview)) print_at(row++, 0, line.substr(0, 79));
  row = 14;
  for (const std::string& line : overview_chart_lines(overview)) print_at(row++, 0, line.substr(0, 79));
  print_at(24, 18, "Press any key to return, or F1 for help.");
  flush_keys();
  get_key_with_help(show_help);
}

}  // namespace korvan
