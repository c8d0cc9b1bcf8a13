/*
 * Shows the folder's reports as a list and pages one report file on the full screen. view_reports
 * reads the list again on every key and passes the chosen name to view_report_file, which reads
 * the whole file and runs a Pager on it. The Pager splits the text at report_starts and turns the
 * chosen report, or all of them, into PagedLines with paged_lines. It keeps a top line, a
 * highlighted match and a one-line message, and draw repaints them after every key. The pager lays
 * out the screen as a header row, 22 text rows, a message row and a key row.
 */
#include "study/report_viewer.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>

#include "console/screen.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"
#include "console/form_screen.h"
#include "study/report_files.h"

namespace korvan {

namespace {

// Rows 0 to 24: the header, the text on rows 1 to 22, then the message row and the key row.
// TEXT_ROWS is also the step of PgUp and PgDn.
constexpr int HEADER_ROW = 0;
constexpr int FIRST_TEXT_ROW = 1;
constexpr int TEXT_ROWS = 22;
constexpr int MESSAGE_ROW = 23;
constexpr int KEYS_ROW = 24;

constexpr const char* PAGER_KEYS = " Esc back  F1 keys  / search  n next  g page  E earlier  L later  A all";

// Both the search word and each line pass through this, so a match ignores case. The cast keeps
// bytes above 127 from reaching tolower as negative values.
std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A line typed on the message row after a prompt: Enter confirms it, Esc abandons it (nothing).
std::optional<std::string> prompt_line(const std::string& prompt, std::size_t most) {
  std::string typed;
  for (;;) {
    clear_line_from(MESSAGE_ROW, 0);
    print_at(MESSAGE_ROW, 1, prompt + typed);
    // The cursor stands just after the last typed character, one column past the prompt and the
    // text.
    set_cursor(MESSAGE_ROW, 1 + static_cast<int>(prompt.size() + typed.size()));
    set_cursor_shape(CURSOR_UNDERLINE_KIND, 6, 7);
    const std::uint16_t key = get_key();
    hide_cursor();
    if (key == KEY_ESC) return std::nullopt;
    if (key == KEY_ENTER) return typed;
    // Backspace may come as its own key code or as 127 (DEL); on an empty line it does nothing.
    if (key == KEY_BACKSPACE || key == 127) {
      if (!typed.empty()) typed.pop_back();
    } else if (key >= 32 && key <= 126 && typed.size() < most) {
      typed.push_back(static_cast<char>(key));
    }
  }
}

// Draws one help line per row from row 3 and waits for one key. flush_keys drops keys typed ahead,
// so a leftover key does not close the help at once.
void show_keys_help(const char* title, const std::vector<std::string>& lines) {
  start_screen(title);
  int row = 3;
  for (const std::string& line : lines) print_at(row++, 4, line);
  show_instructions("", "Press any key to go back.");
  flush_keys();
  get_key();
}

// Holds one report file in memory. starts_ gives the byte offset of each report in text_, report_
// the report shown (or all_ for the whole text), shown_ its lines and pages, top_ the first line
// on screen and match_ the highlighted line of the last search.
class Pager {
 public:
  // starts_ is computed from text_ and name_, so those members must stay declared before it.
  // report_ starts at the last start, the newest report, since each run appends one. report_starts
  // gives at least the start 0, so report_ is never negative.
  Pager(std::string name, std::string text)
      : name_(std::move(name)), text_(std::move(text)), starts_(report_starts(text_, report_run_number(name_))),
        report_(static_cast<int>(starts_.size()) - 1) {
    select();
  }

  void run() {
    for (;;) {
      draw();
      const std::uint16_t key = get_key();
      message_.clear();
      const int last_top = std::max(0, line_count() - TEXT_ROWS);
      switch (key) {
        case KEY_ESC:
        case 'q':
        case 'Q':
          return;
        case KEY_F1:
          help();
          break;
        case KEY_UP:
          top_ = std::max(0, top_ - 1);
          break;
        case KEY_DOWN:
          top_ = std::min(last_top, top_ + 1);
          break;
        case KEY_PGUP:
          top_ = std::max(0, top_ - TEXT_ROWS);
          break;
        case KEY_PGDN:
          top_ = std::min(last_top, top_ + TEXT_ROWS);
          break;
        case KEY_HOME:
          top_ = 0;
          break;
        case KEY_END:
          top_ = last_top;
          break;
        case '/':
          // An empty or abandoned search keeps the previous word. A new word is searched from the
          // top line on screen, so a match on that line counts.
          if (const auto wanted = prompt_line("Search for: ", 60); wanted && !wanted->empty()) {
            search_ = lowered(*wanted);
            find_from(top_);
          }
          break;
        case 'n':
        case 'N':
          if (search_.empty()) {
            message_ = "Type / and a word to search for first.";
          } else {
            // After a match the next search starts one line past it. Without one, as after select,
            // it starts one line below the top.
            find_from(match_ >= 0 ? match_ + 1 : top_ + 1);
          }
          break;
        case 'g':
        case 'G':
          go_to_page();
          break;
        case 'e':
        case 'E':
          // In the all-reports view E and L do nothing, since the whole file is already shown.
          if (all_ || report_ == 0) {
            message_ = "This is the earliest report of " + name_ + ".";
          } else {
            --report_;
            select();
          }
          break;
        case 'l':
        case 'L':
          if (all_ || report_ + 1 == static_cast<int>(starts_.size())) {
            message_ = "This is the newest report of " + name_ + ".";
          } else {
            ++report_;
            select();
          }
          break;
        case 'a':
        case 'A':
          all_ = !all_;
          // Leaving the all view goes back to the newest report, not to the one shown before.
          if (!all_) report_ = static_cast<int>(starts_.size()) - 1;
          select();
          break;
        default:
          break;
      }
    }
  }

 private:
  int line_count() const { return static_cast<int>(shown_.lines.size()); }
  int page_count() const { return static_cast<int>(shown_.page_starts.size()); }

  // The page holding the top line, 1-based.
  int page_of_top() const {
    // upper_bound counts the page starts at or before top_: starts {0, 60, 120} and top 75 give
    // page 2.
    const auto after = std::upper_bound(shown_.page_starts.begin(), shown_.page_starts.end(), top_);
    return std::max(1, static_cast<int>(after - shown_.page_starts.begin()));
  }

  void select() {
    // Takes the bytes from the chosen report's start to the next report's start, or to the end of
    // the text for the last report and the all view. They are paged afresh, and the top and the
    // match are reset because their line numbers belonged to the old lines.
    const std::size_t first = all_ ? 0 : starts_[static_cast<std::size_t>(report_)];
    const std::size_t end =
        all_ || report_ + 1 == static_cast<int>(starts_.size()) ? text_.size() : starts_[static_cast<std::size_t>(report_) + 1];
    shown_ = paged_lines(std::string_view(text_).substr(first, end - first));
    top_ = 0;
    match_ = -1;
  }

  void find_from(int line) {
    // Searches forward only, to the last line, without wrapping. A hit goes to the top when it
    // can; otherwise the last screen is shown with the hit highlighted. With 100 lines, a hit at
    // index 90 gives top 78.
    for (int i = std::max(0, line); i < line_count(); ++i) {
      if (lowered(shown_.lines[static_cast<std::size_t>(i)]).find(search_) != std::string::npos) {
        match_ = i;
        top_ = std::min(i, std::max(0, line_count() - TEXT_ROWS));
        message_ = "Found \"" + search_ + "\" on line " + std::to_string(i + 1) + ".";
        return;
      }
    }
    // When nothing is found the bell rings, and top_ and match_ stay as they were.
    screen_putc('\a');
    message_ = "\"" + search_ + "\" is not found after line " + std::to_string(std::max(line, 1)) + ".";
  }

  void go_to_page() {
    const std::string prompt = "Go to page (1 to " + std::to_string(page_count()) + "): ";
    const auto typed = prompt_line(prompt, 5);
    if (!typed || typed->empty()) return;
    int page = 0;
    for (const char c : *typed) {
      // The 9999 bound keeps page * 10 from overflowing. A non-digit sets page to 0, so the range
      // test below rejects it.
      if (!std::isdigit(static_cast<unsigned char>(c)) || page > 9999) {
        page = 0;
        break;
      }
      page = page * 10 + (c - '0');
    }
    if (page < 1 || page > page_count()) {
      screen_putc('\a');
      message_ = "There is no page " + *typed + "; this report has " + std::to_string(page_count()) + ".";
      return;
    }
    // Jumps to the page's first line. This is not held to last_top, so a short last page shows
    // blank rows under it.
    top_ = shown_.page_starts[static_cast<std::size_t>(page - 1)];
  }

  void draw() {
    clear_screen();
    hide_cursor();
    paint_rows(ATTRIBUTE_REVERSE, HEADER_ROW, HEADER_ROW);
    const int reports = static_cast<int>(starts_.size());
    const std::string which = all_ ? "all " + std::to_string(reports) + " reports"
                                   : "report " + std::to_string(report_ + 1) + " of " + std::to_string(reports);
    // last is one past the final line shown. The header counts lines from 1, and an empty report
    // shows 0-0 of 0.
    const int last = std::min(line_count(), top_ + TEXT_ROWS);
    print_at(HEADER_ROW, 1,
             printable(name_, 12) + "  " + which + "  page " + std::to_string(page_of_top()) + " of " +
                 std::to_string(page_count()) + "  lines " + std::to_string(line_count() == 0 ? 0 : top_ + 1) + "-" +
                 std::to_string(last) + " of " + std::to_string(line_count()));
    for (int i = top_; i < last; ++i) {
      const int row = FIRST_TEXT_ROW + i - top_;
      // Lines wider than the screen are cut at SCREEN_COLUMNS; there is no sideways scrolling.
      print_at(row, 0, shown_.lines[static_cast<std::size_t>(i)].substr(0, SCREEN_COLUMNS));
      if (i == match_) paint_rows(ATTRIBUTE_REVERSE, row, row);
    }
    if (!message_.empty()) print_at(MESSAGE_ROW, 1, printable(message_, SCREEN_COLUMNS - 2));
    paint_rows(ATTRIBUTE_REVERSE, KEYS_ROW, KEYS_ROW);
    print_at(KEYS_ROW, 0, PAGER_KEYS);
  }

  void help() {
    show_keys_help("THE REPORT VIEWER: KEYS",
                   {"Up, Down        a line back or on",
                    "PgUp, PgDn      a screen back or on",
                    "Home, End       the start or the end of the report",
                    "/               search for a word (capitals or not); n the next match",
                    "g               go to a page of the report (its printer pages)",
                    "E, L            an earlier or a later report of the file: each batch",
                    "                appends one per run; the newest is shown first",
                    "A               all the file's reports at once, or the newest again",
                    "Esc or q        back",
                    "",
                    "Reports are printer text: send the file to a printer as it stands."});
  }

  std::string name_;
  std::string text_;
  std::vector<std::size_t> starts_;
  // Index into starts_ of the report shown; it is ignored while all_ is set.
  int report_ = 0;
  bool all_ = false;
  PagedLines shown_;
  int top_ = 0;
  // -1 when no line is highlighted.
  int match_ = -1;
  // Kept lower-cased, so n searches with the same word until a new one is typed.
  std::string search_;
  // Shown for one draw only: run clears it after each key.
  std::string message_;
};

// The list uses rows 5 to 20, the message row 21 and the counts row 22.
constexpr int LIST_FIRST_ROW = 5;
constexpr int LIST_ROWS = 16;

std::string changed_text(std::time_t when) {
  char text[32];
  std::tm local{};
  // The 32-byte buffer holds the 19 characters of the format and its terminator.
  localtime_r(&when, &local);
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

bool view_report_file(const std::string& name) {
  std::string text;
  // False only when read_report fails; the pager then never starts.
  if (!read_report(name, text)) return false;
  Pager(name, std::move(text)).run();
  return true;
}

void view_reports() {
  int current = 0;
  int top = 0;
  std::string message;
  for (;;) {
    // The list is read again on every pass, so reports written or removed meanwhile show up.
    // current is then clamped to the new count.
    const std::vector<ReportFileInfo> reports = list_reports();
    const int count = static_cast<int>(reports.size());
    current = std::clamp(current, 0, std::max(0, count - 1));
    // top is kept within 15 rows above current so the chosen row stays on screen: current 20 gives
    // top between 5 and 20.
    top = std::clamp(top, std::max(0, current - LIST_ROWS + 1), current);
    start_screen("REPORTS IN THIS FOLDER");
    if (count == 0) {
      print_at(LIST_FIRST_ROW, 5, "There are no reports here yet: option 4 of the Main Menu writes them.");
    } else {
      print_at(3, 5, "Report          Bytes  Changed");
      for (int i = top; i < std::min(count, top + LIST_ROWS); ++i) {
        const ReportFileInfo& report = reports[static_cast<std::size_t>(i)];
        const int row = LIST_FIRST_ROW + i - top;
        print_at(row, 5, string_printf("%-12s %8ju  %s", report.name.c_str(), report.size, changed_text(report.modified).c_str()));
        if (i == current) paint_rows(ATTRIBUTE_REVERSE, row, row);
      }
      print_at(LIST_FIRST_ROW + LIST_ROWS + 1, 5,
               string_printf("%d-%d of %d, newest first", top + 1, std::min(count, top + LIST_ROWS), count));
    }
    if (!message.empty()) print_at(LIST_FIRST_ROW + LIST_ROWS, 5, printable(message, 70));
    message.clear();
    show_instructions("Up, Down, PgUp, PgDn and Home choose a report.",
                      "Enter views it   Esc goes back   F1 help");
    flush_keys();
    const std::uint16_t key = get_key();
    if (key == KEY_ESC) return;
    if (key == KEY_F1) {
      show_keys_help("REPORTS IN THIS FOLDER: HELP",
                     {"The list holds the folder's printer reports, the newest first:",
                      "clusout.NN and summary.NN from the cluster analysis (option 4),",
                      "tabs.NN and whichk.NN from option 6, profile.NN from option 5.",
                      "",
                      "Up, Down, PgUp, PgDn and Home choose a report; Enter views it.",
                      "In the viewer, F1 lists its keys.  Esc goes back."});
      continue;
    }
    // Enter on an empty list does nothing. A read failure is reported when the list is next drawn.
    if (key == KEY_ENTER && count > 0) {
      const std::string& name = reports[static_cast<std::size_t>(current)].name;
      if (!view_report_file(name)) message = name + " cannot be read.";
      continue;
    }
    // Moves past either end are undone by the clamp at the top of the next pass. End on an empty
    // list gives -1, which is clamped to 0.
    if (key == KEY_UP) --current;
    if (key == KEY_DOWN) ++current;
    if (key == KEY_PGUP) current -= LIST_ROWS;
    if (key == KEY_PGDN) current += LIST_ROWS;
    if (key == KEY_HOME) current = 0;
    if (key == KEY_END) current = count - 1;
  }
}

}  // namespace korvan
