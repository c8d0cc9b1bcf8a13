// The text reports of a folder, as the viewer lists and shows them: the engine's "clusout.NN"
// and "summary.NN", and the companions' "tabs.NN", "profile.NN" and "whichk.NN". Each is
// appended to, one report per run or table after the other, and paged for the printer with form
// feeds.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

struct ReportFileInfo {
  std::string name;
  std::uintmax_t size = 0;
  std::time_t modified = 0;
};

// The run number of a report's name ("clusout.03" gives 3), or 0 when it names no report.
int report_run_number(std::string_view name);

// The reports in the current folder, the newest first (by name among equals).
std::vector<ReportFileInfo> list_reports();

// Where each report of a file starts (byte offsets, the first always 0): at the file's start and
// wherever a heading of the run stands, the run number then the title on a line of its own, at
// the top of a page or followed within two lines by "Number of observations". A report cut off
// by the End key is followed by the next one without a new page.
std::vector<std::size_t> report_starts(std::string_view text, int run_number);

// Text as the viewer shows it: one entry per line, line ends and form feeds removed, other
// characters that the screen cannot show as '?'; and the line each page starts on, the first
// page at line 0 and one more after every form feed.
struct PagedLines {
  std::vector<std::string> lines;
  std::vector<int> page_starts;
};
PagedLines paged_lines(std::string_view text);

// The whole file, or nothing when it cannot be read.
bool read_report(const std::string& name, std::string& text);

}  // namespace korvan
