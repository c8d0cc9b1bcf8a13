/*
 * Writes the engine's text reports through one open stdio file per ReportFile, turning every line
 * feed into a carriage return and line feed. Any open, write, flush or close failure goes to
 * output_file_error, which ends the program. report_page_break keeps a running line and page count
 * for paging.
 */
#include "engine/report_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "output/text_format.h"
#include "engine/engine_fail.h"

namespace korvan {

ReportFile::~ReportFile() {
  // Reached when the program ends inside a run: what was written stays.
  if (file_) std::fclose(file_);
}

void ReportFile::open_for_append(const std::string& name) { open(name, "ab"); }

void ReportFile::open(const std::string& name, const char* mode) {
  if (file_) close();
  // The name is kept before opening so that fail can name the file that did not open.
  name_ = name;
  file_ = std::fopen(name.c_str(), mode);
  if (!file_) fail(errno);
}

void ReportFile::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = string_vprintf(format, args);
  va_end(args);
  write_text(text.data(), text.size());
}

void ReportFile::write_text(const char* text, std::size_t length) {
  if (!file_) return;
  std::size_t start = 0;
  // Running on to i == length writes the text after the last line feed: "a\nb" gives "a", "\r\n",
  // "b".
  for (std::size_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == '\n') {
      if (i > start) std::fwrite(text + start, 1, i - start, file_);
      if (i < length) std::fwrite("\r\n", 1, 2, file_);
      start = i + 1;
    }
  }
  if (std::ferror(file_)) fail(errno);
}

void ReportFile::close() {
  if (!file_) return;
  std::FILE* file = file_;
  // file_ is cleared first so that fail, reached below, does not close the stream a second time.
  file_ = nullptr;
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  // errno is saved before fclose can change it.
  const int flush_error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!flushed) fail(flush_error);
  if (!closed) fail(errno);
}

void ReportFile::fail(int error_number) {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // An errno of 0 gives the reason "write failed".
  output_file_error(name_, error_number ? std::strerror(error_number) : "write failed");
}

void output_file_error(const std::string& name, const std::string& reason) {
  engine_fail_boxed(11, 17, {{12, "THERE IS AN ERROR WRITING AN OUTPUT FILE."}, {13, name + ": " + reason + "."}});
}

std::string report_date_time(std::time_t when) {
  static constexpr const char* WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d\n", WEEKDAYS[local.tm_wday % 7],
                MONTHS[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                local.tm_year + 1900);
  return text;
}

void report_page_break(ReportPager& pager, ReportFile& report, int lines, int lines_per_page) {
  pager.line_count += lines;
  // With 66 lines per page, a plain line end is written until the count reaches 64; FORCE_NEW_PAGE
  // passes any page size.
  if (pager.line_count < lines_per_page - 2) {
    report.printf("\n");
    return;
  }
  report.printf("\n%c", 12);
  report.printf("%67s", "");
  ++pager.page_number;
  report.printf("  Page %4d\n", pager.page_number);
  pager.line_count = 1;
}

}  // namespace korvan
