// The companion programs' printer files, "tabs.%02d" and "profile.%02d": appended to, so that
// earlier tables stay, each addition on a new page of its own, paged by the run's lines per page.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "engine/report_file.h"
#include "formats/file_names.h"

namespace korvan {

// The run's lines per printed page from control.00, or a new run's when it has no such run.
int report_lines_per_page(int run_number);

// Opens the report for appending and writes its heading: the run number with the run's title,
// then `subject` and the date. A report that holds text already goes on from a new page.
// Counts the heading on a fresh page; a failure shows the report error screen.
void open_appended_report(ReportFile& report, ReportPager& pager, const std::string& name, int run_number,
                          const std::string& subject, std::time_t when, int lines_per_page);

// Writes the lines, each ended by a line end, on one page: from a new page when they do not fit
// on the rest of this one (and are not longer than a page).
void write_lines_together(ReportFile& report, ReportPager& pager, const std::vector<std::string>& lines,
                          int lines_per_page);

// Keeps the next `lines` on one page: starts a new page when they do not fit on this one.
void keep_together(ReportFile& report, ReportPager& pager, int lines, int lines_per_page);

}  // namespace korvan
