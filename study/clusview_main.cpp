// clusview: the report viewer, and the screen the launcher shows after a batch. Without
// arguments it lists the folder's reports; with a file name it shows that report.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>

#include "console/console_session.h"
#include "console/screen.h"
#include "output/file_replacement.h"
#include "cli/command_line.h"
#include "study/batch_end_screen.h"
#include "study/batch_outcome.h"
#include "study/report_viewer.h"
#include "formats/control_file.h"
#include "formats/study_files.h"

namespace {

// The options choose among three modes. --snapshot writes the snapshot and returns without a
// terminal. --after-batch builds the outcome and shows the after-batch screen. Otherwise the
// viewer shows one named report or lists them all.
int program_main(int argc, char** argv) {
  using namespace korvan;
  CLI::App app{"Shows the printer reports of the current folder (clusout.NN, summary.NN, tabs.NN, profile.NN,\n"
               "whichk.NN) full-screen, the newest first: Up, Down, PgUp, PgDn, Home, End, / to search, n for\n"
               "the next match, g to go to a page, E and L for earlier and later reports of a file, A for all of\n"
               "them, F1 for the keys, Esc or q to go back.",
               "clusview"};
  std::string file;
  std::string snapshot;
  std::string after_batch;
  int status = 0;
  app.add_option("file", file, "Show this report straight away")->type_name("REPORT");
  auto* snapshot_option =
      app.add_option("--snapshot", snapshot, "Write the reports' sizes and times to FILE, before a batch")->type_name("FILE");
  // --after-batch excludes --snapshot, and --status is accepted only alongside --after-batch, so a
  // status never arrives without a snapshot to compare.
  auto* after_option = app.add_option("--after-batch", after_batch,
                                      "Show what the batch did, against the sizes and times in FILE")
                           ->type_name("FILE")
                           ->excludes(snapshot_option);
  app.add_option("--status", status, "The cluster analysis's exit status")->needs(after_option);
  if (const auto parsed = parse_arguments(app, argc, argv)) return *parsed;

  if (!snapshot.empty()) {
    // A non-empty refusal means the snapshot file may not be written there; it is reported with
    // status 1 before anything is written.
    if (const std::string refusal = study_output_refusal(snapshot); !refusal.empty()) {
      std::fprintf(stderr, "clusview: Cannot write \"%s\": %s.\n", snapshot.c_str(), refusal.c_str());
      return 1;
    }
    // Status 0 once the snapshot is written. On failure, perror adds the system's reason to the
    // file's name.
    if (replace_file_contents(snapshot, report_snapshot_text())) return 0;
    std::perror(("clusview: " + snapshot).c_str());
    return 1;
  }
  std::optional<BatchOutcome> outcome;
  if (!after_batch.empty()) {
    std::string text;
    // A snapshot file that cannot be opened leaves the text empty. Then every report present
    // counts as new, with all its bytes added.
    std::FILE* saved = std::fopen(after_batch.c_str(), "rb");
    if (saved != nullptr) {
      char chunk[4096];
      std::size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, saved)) > 0) text.append(chunk, got);
      std::fclose(saved);
    }
    outcome = batch_outcome(parse_report_snapshot(text), status);
  }
  // Without a terminal, an outcome is still printed as plain lines with status 0. Only the viewer
  // itself needs a terminal, and it ends with status 2.
  if (!open_console()) {
    shut_down_console();
    if (outcome) {
      for (const std::string& line : outcome_lines(*outcome)) std::printf("%s\n", line.c_str());
      for (const GrownReport& report : outcome->reports) {
        std::printf("%s: %ju bytes, %ju added\n", report.now.name.c_str(), report.now.size, report.added);
      }
      return 0;
    }
    std::fprintf(stderr, "clusview: the viewer needs a terminal, and standard input is not one.\n");
    return 2;
  }
  return run_program("clusview", 1, [&] {
    init_screen(read_screen_color());
    int result = 0;
    if (outcome) {
      show_batch_end(*outcome, program_folder());
    } else if (!file.empty()) {
      if (!view_report_file(file)) {
        // The screen is restored before the error is written, so the message appears on the normal
        // terminal rather than on the full-screen display.
        restore_video_mode();
        std::fprintf(stderr, "clusview: %s cannot be read.\n", file.c_str());
        return 1;
      }
    } else {
      view_reports();
    }
    restore_video_mode();
    return result;
  });
}

}  // namespace

// Memory running out anywhere ends with a message and status 1, never with an abort.
int main(int argc, char** argv) {
  return korvan::run_within_memory("clusview", [&] { return program_main(argc, argv); });
}
