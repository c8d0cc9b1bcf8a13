/*
 * Writes the companion programs' paged printer reports. open_appended_report must come first: it
 * resets the ReportPager that keep_together and write_lines_together then share, and all of them
 * count lines and pages against the same lines per page.
 */
#include "results/analysis_report.h"

#include <filesystem>

#include "results/run_solutions.h"
#include "formats/file_names.h"

namespace korvan {

int report_lines_per_page(int run_number) {
  if (const auto run = control_run(run_number)) return run->lines_per_page;
  return new_run_defaults(static_cast<std::int16_t>(run_number), DEFAULT_SCREEN_COLOR).lines_per_page;
}

void open_appended_report(ReportFile& report, ReportPager& pager, const std::string& name, int run_number,
                          const std::string& subject, std::time_t when, int lines_per_page) {
  std::error_code error;
  // The size is taken before the report is opened, so a file that was empty or absent starts
  // without a form feed.
  const auto size = std::filesystem::file_size(name, error);
  const bool holds_text = !error && size > 0;
  report.open_for_append(name);
  if (holds_text) report.printf("%c", 12);
  pager = ReportPager{};
  const auto run = control_run(run_number);
  report.printf("%02d %s", run_number, run ? run->title.c_str() : "");
  report_page_break(pager, report, 1, lines_per_page);
  std::string date = report_date_time(when);
  date.pop_back();  // the line end is the pager's to write
  report.printf("%s    %s", subject.c_str(), date.c_str());
  report_page_break(pager, report, 1, lines_per_page);
}

void keep_together(ReportFile& report, ReportPager& pager, int lines, int lines_per_page) {
  const int page = pager.page_number;
  report_page_break(pager, report, lines, lines_per_page);
  // A new page counts only its heading; the lines kept together stand on it too.
  if (pager.page_number != page) pager.line_count += lines;
}

void write_lines_together(ReportFile& report, ReportPager& pager, const std::vector<std::string>& lines,
                          int lines_per_page) {
  const auto count = static_cast<int>(lines.size());
  // A new page is started only when the page holds more than its first line, the block would reach
  // within 2 lines of the end, and the block is shorter than a page less 3. With 60 lines per
  // page, 50 used and 10 to write, 50 + 10 >= 58, so the block goes to a new page.
  if (pager.line_count > 1 && pager.line_count + count >= lines_per_page - 2 && count < lines_per_page - 3) {
    report_page_break(pager, report, FORCE_NEW_PAGE, lines_per_page);
  }
  for (const std::string& line : lines) {
    report.printf("%s", line.c_str());
    report_page_break(pager, report, 1, lines_per_page);
  }
}

}  // namespace korvan
