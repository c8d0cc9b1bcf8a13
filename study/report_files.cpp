#include "study/report_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace korvan {

namespace {

constexpr std::array<std::string_view, 5> REPORT_STEMS = {"clusout.", "summary.", "tabs.", "profile.", "whichk."};

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

// A heading's first line: the run number in two places ("03" or " 3"), a blank, then the title
// (or nothing, for a run without one).
bool is_heading_line(std::string_view line, int run_number) {
  line = without_line_end(line);
  char number[3];
  std::snprintf(number, sizeof number, "%02d", run_number);
  char spaced[3];
  std::snprintf(spaced, sizeof spaced, "%2d", run_number);
  const std::string_view head = line.substr(0, 2);
  if (head != number && head != spaced) return false;
  return line.size() == 2 || line[2] == ' ';
}

}  // namespace

int report_run_number(std::string_view name) {
  for (const std::string_view stem : REPORT_STEMS) {
    if (name.size() != stem.size() + 2 || name.substr(0, stem.size()) != stem) continue;
    const char tens = name[stem.size()];
    const char ones = name[stem.size() + 1];
    if (!std::isdigit(static_cast<unsigned char>(tens)) || !std::isdigit(static_cast<unsigned char>(ones))) return 0;
    const int run = (tens - '0') * 10 + (ones - '0');
    return run >= 1 && run <= 99 ? run : 0;
  }
  return 0;
}

std::vector<ReportFileInfo> list_reports() {
  std::vector<ReportFileInfo> reports;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    const std::string name = entry.path().filename().string();
    if (report_run_number(name) == 0) continue;
    struct stat there {};
    if (::stat(name.c_str(), &there) != 0 || !S_ISREG(there.st_mode)) continue;
    reports.push_back({name, static_cast<std::uintmax_t>(there.st_size), there.st_mtime});
  }
  std::sort(reports.begin(), reports.end(), [](const ReportFileInfo& a, const ReportFileInfo& b) {
    return a.modified != b.modified ? a.modified > b.modified : a.name < b.name;
  });
  return reports;
}

std::vector<std::size_t> report_starts(std::string_view text, int run_number) {
  std::vector<std::size_t> starts{0};
  // The lines of the text with their offsets, and whether each stands at the top of a page.
  struct Line {
    std::size_t start;     // where the line starts, a form feed before it included
    std::string_view text;  // the line after any form feed
    bool page_top;
  };
  std::vector<Line> lines;
  bool page_top = true;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, end - pos);
    // A form feed starts a new page; what follows it on its line is the page's first line.
    while (!line.empty() && line.front() == '\f') {
      line.remove_prefix(1);
      page_top = true;
    }
    const bool blank = without_line_end(line).empty();
    lines.push_back({pos, line, page_top && !blank});
    if (!blank) page_top = false;
    pos = end + 1;
  }
  bool text_since_start = false;  // a heading after nothing but blank lines starts no report
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool blank = without_line_end(lines[i].text).empty();
    if (!is_heading_line(lines[i].text, run_number)) {
      text_since_start = text_since_start || !blank;
      continue;
    }
    bool heading = lines[i].page_top;
    for (std::size_t j = i + 1; j < std::min(lines.size(), i + 3) && !heading; ++j) {
      heading = lines[j].text.substr(0, 22) == "Number of observations";
    }
    // The blank lines and the page eject before a heading end the report before it.
    if (heading && text_since_start) starts.push_back(lines[i].start);
    text_since_start = true;
  }
  return starts;
}

PagedLines paged_lines(std::string_view text) {
  PagedLines paged;
  paged.page_starts.push_back(0);
  std::string line;
  const auto finish_line = [&] {
    paged.lines.push_back(line);
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      finish_line();
    } else if (c == '\r') {
      continue;
    } else if (c == '\f') {
      // A page starts on the line that holds the form feed, unless that line is still empty
      // and no page has started there yet.
      const int here = static_cast<int>(paged.lines.size());
      if (!(here == 0 && line.empty()) && paged.page_starts.back() != here) paged.page_starts.push_back(here);
    } else if (c == '\t') {
      line.append(8 - line.size() % 8, ' ');
    } else {
      line.push_back(c >= 32 && c <= 126 ? c : '?');
    }
  }
  if (!line.empty()) finish_line();
  // The page eject that ends a report leaves a last page of blank lines: it is no page to show.
  while (paged.page_starts.size() > 1) {
    const auto first = paged.lines.begin() + paged.page_starts.back();
    if (!std::all_of(first, paged.lines.end(), [](const std::string& blank) {
          return blank.find_first_not_of(' ') == std::string::npos;
        })) {
      break;
    }
    paged.lines.erase(first, paged.lines.end());
    paged.page_starts.pop_back();
  }
  return paged;
}

bool read_report(const std::string& name, std::string& text) {
  std::ifstream file(name, std::ios::binary);
  if (!file) return false;
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) return false;
  text = contents.str();
  return true;
}

}  // namespace korvan
