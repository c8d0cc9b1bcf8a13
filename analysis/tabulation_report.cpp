/*
 * Appends the requested cross-tabulations to the run's printer file. Each tabulation is printed in
 * every requested view, under one heading for the run.
 */
#include "analysis/tabulation_report.h"

#include "results/analysis_report.h"
#include "output/text_format.h"
#include "survey/message_text.h"

namespace korvan {

void append_tabulations(const RunSolutions& solutions, const std::vector<Tabulation>& tabulations,
                        const std::vector<TableView>& views, std::time_t when) {
  const int run = solutions.run_number;
  // The page length is used both to open the report and to keep each table on one page.
  const int lines_per_page = report_lines_per_page(run);
  ReportFile report;
  ReportPager pager;
  open_appended_report(report, pager, tabs_file_name(run), run,
                       "Tabulation of " + respid_file_name(run) + ", " +
                           count_of(solutions.respondent_count(), "respondent"),
                       when, lines_per_page);
  for (const Tabulation& tabulation : tabulations) {
    for (const TableView view : views) {
      // Title, caption, headings, rules, total and the blank lines around them: eleven lines.
      keep_together(report, pager, tabulation.row_clusters + 12, lines_per_page);
      report.printf("%s", tabulation_text(tabulation, view, true).c_str());
    }
  }
  report.close();
}

}  // namespace korvan
