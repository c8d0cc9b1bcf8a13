// The engine's reports, "clusout.%02d" and "summary.%02d", opened for appending; lines end in
// carriage return and line feed. A file that cannot be opened or written ends the program on an
// error screen naming it, rather than losing lines.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

namespace korvan {

class ReportFile {
 public:
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile();

  // Opens the named file for appending, creating it when absent.
  void open_for_append(const std::string& name);
  // Formatted output; each line feed is written as carriage return and line feed.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Flushes and closes; a failure shows the report error screen.
  void close();
  const std::string& name() const { return name_; }

 private:
  void open(const std::string& name, const char* mode);
  void write_text(const char* text, std::size_t length);
  [[noreturn]] void fail(int error_number);

  std::FILE* file_ = nullptr;
  std::string name_;
};

// The output-file error screen, "THERE IS AN ERROR WRITING AN OUTPUT FILE." over "NAME: reason.",
// which ends the program.
[[noreturn]] void output_file_error(const std::string& name, const std::string& reason);

// The report's date and time: "Mon Dec 07 09:05:03 2026" and a line end; the day of the
// month keeps its leading zero.
std::string report_date_time(std::time_t when);

// Lines counted on the current page and the number of that page; both run on through every run
// of a batch, so a later run's report continues the page numbers of the run before it.
struct ReportPager {
  int line_count = 0;
  int page_number = 1;
};

// Counts n lines on the main report's page and ends the current line; when the page is full
// (at lines_per_page - 2 lines), starts a new numbered page.
void report_page_break(ReportPager& pager, ReportFile& report, int lines, int lines_per_page);

// The output-file error screen, naming the file and why it could not be written.
[[noreturn]] void output_file_error(const std::string& name, const std::string& reason);

constexpr int FORCE_NEW_PAGE = 9999;

}  // namespace korvan
