/*
 * Runs the screen shown after a batch: the outcome's sentence, a scrolling list of the reports the
 * batch grew with one highlighted choice, and keys that act on the chosen report's run. Each pass
 * of the loop redraws everything from the outcome, the current and top indexes and a one-shot
 * message, then reads one key and updates that state. The run number for W, C and H comes from the
 * chosen report's name. H runs the HTML program through a shell pipe, and that program's presence
 * is checked again on every pass, so the H key can appear or vanish while the screen is open.
 */
#include "study/batch_end_screen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "results/run_validation.h"
#include "results/analysis_error.h"
#include "analysis/solution_overview_screen.h"
#include "console/screen.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"
#include "formats/file_names.h"
#include "formats/run_record.h"
#include "console/form_screen.h"
#include "study/report_viewer.h"

namespace korvan {

namespace {

constexpr int LIST_HEADING_ROW = 7;
constexpr int LIST_FIRST_ROW = 8;
constexpr int LIST_ROWS = 11;
// The position line sits on row 19, just past the eleven list rows 8-18 and before the message
// rows 20 and 21.
constexpr int POSITION_ROW = LIST_FIRST_ROW + LIST_ROWS;
constexpr int MESSAGE_FIRST_ROW = 20;
constexpr int MESSAGE_LAST_ROW = 21;
constexpr const char* HTML_PROGRAM = "clusreport";

const char* title_of(BatchEnd end) {
  switch (end) {
    case BatchEnd::FINISHED:
      return "THE BATCH HAS FINISHED";
    case BatchEnd::STOPPED_BY_END:
      return "THE BATCH WAS STOPPED BY THE END KEY";
    case BatchEnd::STOPPED_ON_ERROR:
      return "THE BATCH STOPPED ON AN ERROR";
  }
  return "";
}

// True only for a regular file this process may execute. A missing file, a folder or a file
// without execute permission all give false, which hides the H key.
bool can_run(const std::string& path) {
  struct stat there {};
  return ::stat(path.c_str(), &there) == 0 && S_ISREG(there.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Wraps the text in single quotes for the shell and turns each quote inside it into '\'' (close,
// escaped quote, reopen). So it's becomes 'it'\''s', and no character of a folder name is read by
// the shell.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a program with its output and errors caught; its last line of output, and whether it
// ended with status 0.
std::pair<bool, std::string> run_caught(const std::string& command) {
  // Standard input comes from /dev/null so the program cannot wait on the keyboard. Its errors are
  // merged into the output so that the last line can carry them.
  std::FILE* pipe = ::popen((command + " </dev/null 2>&1").c_str(), "r");
  if (pipe == nullptr) return {false, "it could not be started"};
  std::string output;
  char chunk[512];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  // pclose gives the command's wait status, so status 0 requires both that the shell started and
  // that the program exited with 0.
  const int status = ::pclose(pipe);
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  // Trailing line ends were stripped first, so output "a\nb\n" yields b. When no newline is left,
  // the whole output is the last line.
  const std::size_t last_line = output.rfind('\n');
  return {status == 0, last_line == std::string::npos ? output : output.substr(last_line + 1)};
}

// `run_keys`: W, C and H act, there being a report whose run they act on; `html`: H's program is there.
void batch_end_help(bool run_keys, bool html) {
  start_screen("AFTER THE BATCH: HELP");
  std::vector<std::string> lines = {
      "The list holds the reports this batch wrote or added to, with their size",
      "now and the bytes added.  The engine appends each run's report to the",
      "reports of earlier batches; the viewer shows the newest one first.",
      "",
  };
  // Enter, W and C are listed only when a report exists to choose; H also needs its program to be
  // runnable.
  if (run_keys) {
    lines.insert(lines.end(), {"Up, Down       choose a report",
                               "Enter          view the chosen report (F1 there lists the viewer's keys)"});
  }
  lines.emplace_back("V              every report in this folder, newest first");
  if (run_keys) {
    lines.insert(lines.end(), {"W              which number of clusters: every solution of the chosen",
                               "               report's run side by side, also appended to whichk.NN",
                               "C              validate that run with clusvalid: silhouettes, gap, stability"});
  }
  if (run_keys && html) {
    lines.insert(lines.end(), {"H              write the chosen report's run as an HTML page, report.NN.html,",
                               "               to open in a web browser"});
  }
  lines.emplace_back("Esc            back to the Main Menu");
  int row = 3;
  for (const std::string& line : lines) print_at(row++, 4, line);
  show_instructions("", "Press any key to go back.");
  flush_keys();
  get_key();
}

}  // namespace

std::string program_folder() {
  std::error_code error;
  // On Linux, /proc/self/exe links to the running executable. When the link cannot be read, the
  // current folder "." stands in.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : self.parent_path().string();
}

void show_batch_end(const BatchOutcome& outcome, const std::string& programs) {
  const std::string html_program = programs + "/" + HTML_PROGRAM;
  int current = 0;
  int top = 0;
  std::string message;
  const int count = static_cast<int>(outcome.reports.size());
  for (;;) {
    const bool html = can_run(html_program);
    // current is clamped to the list first, then top moves just enough to keep current among the
    // 11 rows shown. For example, current 15 with top 0 gives top = max(0, 15 - 11 + 1) = 5. With
    // no reports, both stay 0.
    current = std::clamp(current, 0, std::max(0, count - 1));
    top = std::clamp(top, std::max(0, current - LIST_ROWS + 1), current);
    start_screen(title_of(outcome.end));
    const std::vector<std::string> lines = outcome_lines(outcome);
    show_message(3, 4, lines.front());
    if (count == 0) {
      print_at(6, 3, "No report was written in this batch.");
    } else {
      print_at(6, 3, "Reports written in this batch:");
      print_at(LIST_HEADING_ROW, 5, "Report          Bytes      Added");
      for (int i = top; i < std::min(count, top + LIST_ROWS); ++i) {
        const GrownReport& report = outcome.reports[static_cast<std::size_t>(i)];
        const int row = LIST_FIRST_ROW + i - top;
        print_at(row, 5, string_printf("%-12s %8ju  %9ju", report.now.name.c_str(), report.now.size, report.added));
        // Reverses the row just printed, marking the chosen report.
        if (i == current) paint_rows(ATTRIBUTE_REVERSE, row, row);
      }
      print_at(POSITION_ROW, 5, string_printf("%d-%d of %d", top + 1, std::min(count, top + LIST_ROWS), count));
    }
    // A message shows on one pass only: it is cleared right after drawing, so the next pass is
    // clean unless that key sets a new one.
    if (!message.empty()) show_message(MESSAGE_FIRST_ROW, MESSAGE_LAST_ROW, message);
    message.clear();
    // Enter, W, C and H act on the chosen report's run: without a report they are not offered.
    show_instructions(count > 0 ? std::string("Enter view   V all reports   W which number of clusters") +
                                      (html ? "   H HTML report" : "")
                                : std::string("V all reports"),
                      std::string(count > 0 ? "C validate the run (clusvalid)   " : "") +
                          "Esc returns to the Main Menu   F1 help");
    flush_keys();
    const std::uint16_t key = get_key();
    // The run the keys W and H act on: the chosen report's.
    const int run = count > 0 ? report_run_number(outcome.reports[static_cast<std::size_t>(current)].now.name) : 0;
    switch (key) {
      case KEY_ESC:
        return;
      case KEY_F1:
        batch_end_help(count > 0, html);
        break;
      // Moves past either end of the list are undone by the clamp at the top of the next pass.
      case KEY_UP:
        --current;
        break;
      case KEY_DOWN:
        ++current;
        break;
      case KEY_PGUP:
        current -= LIST_ROWS;
        break;
      case KEY_PGDN:
        current += LIST_ROWS;
        break;
      case KEY_HOME:
        current = 0;
        break;
      case KEY_ENTER:
        if (count > 0) {
          const std::string& name = outcome.reports[static_cast<std::size_t>(current)].now.name;
          // A report that cannot be read leaves the screen open with a message, instead of ending
          // it.
          if (!view_report_file(name)) message = name + " cannot be read.";
        }
        break;
      case 'v':
      case 'V':
        view_reports();
        break;
      case 'w':
      case 'W':
        // The break inside the try leaves the switch when no run is chosen. An exception from
        // reading the run or building the overview rings the bell and shows its text, rather than
        // ending the screen.
        try {
          if (run == 0) break;
          const SolutionOverview overview = weighted_solution_overview(read_run_record(run), false, validity_record_if_any(run));
          append_overview(overview, std::time(nullptr));
          show_overview(overview);
        } catch (const std::exception& error) {
          screen_putc('\a');
          message = error.what();
        }
        break;
      case 'c':
      case 'C':
        // A validation that writes nothing gets "Nothing was written."; with no run chosen, C does
        // nothing and sets no message.
        if (run != 0 && validate_run_on_screen(run, validation_threads())) {
          message = "Wrote " + validity_record_file_name(run) + ": W shows it beside the which-k table.";
        } else if (run != 0) {
          message = "Nothing was written.";
        }
        break;
      case 'h':
      case 'H':
        if (html && run != 0) {
          // The waiting message is presented before the program starts, because run_caught blocks
          // until the program ends.
          show_message(MESSAGE_FIRST_ROW, MESSAGE_LAST_ROW, "Writing the HTML report of run " + std::to_string(run) + "...");
          present_screen();
          // The program's path is quoted, but the run number is digits and needs no quoting. The
          // page name is then derived from the run, as the page the program is expected to write.
          const auto [done, said] = run_caught(shell_quoted(html_program) + " --run " + std::to_string(run));
          const std::string page = report_file_name(run);
          // clusreport's last line says why when it left a profile of another batch out of the page.
          if (!done)
            message = HTML_PROGRAM + std::string(" could not write the report: ") + said;
          else if (said.find("without the profile") != std::string::npos)
            message = said + " Open it as with: xdg-open " + page;
          else
            message = "The HTML report of run " + std::to_string(run) + " is written to " + page +
                      " in this folder; open it in a web browser, as with: xdg-open " + page;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace korvan
