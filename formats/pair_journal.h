// A run's data file "clusdat.%02d" and labels file "labels.%02d" belong together: the labels
// name the data file's variables. With them goes the run's prep record "prep.%02d.json", which
// names the survey they were made from. They are replaced as one through the journal
// ".korvan.pair": the new files are written beside the old ones under fixed temporary names and
// flushed to disk, the journal then names them, each is renamed into place, and the journal
// goes. A journal found in the folder means a replacement that was stopped after the new files
// were whole: any program that reads the pair first completes it. Without a journal, temporary
// files of a replacement stopped earlier are removed and the old files stand. A journal names the
// pair alone (written before the prep record existed, still completed), the pair and the record,
// or the pair, the record and the run's respondent weights "weights.%02d". A replacement without
// weights removes the run's old weights file with the journal's other steps: weights belong to the
// data file they were written with.
//
// All of this runs under the folder lock (output/folder_lock.h), so that no two programs replace
// or complete a pair at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvan {

inline constexpr const char* PAIR_JOURNAL_FILE_NAME = ".korvan.pair";

struct FilePairNames {
  std::string data;
  std::string labels;
  std::string record;
  std::string data_temporary;
  std::string labels_temporary;
  std::string record_temporary;
  std::string weights;
  std::string weights_temporary;
};

// The run's files and their temporary names: "clusdat.01.new", "labels.01.new",
// "prep.01.json.new" and "weights.01.new".
FilePairNames file_pair_names(int run_number);

// What a journal names: a run's pair, and whether its prep record goes with it.
struct JournalledFiles {
  int run_number = 0;
  bool with_record = false;
  bool with_weights = false;  // only with the record
};

// The journal of a run's replacement, and what a journal names. A journal is exactly the text
// that pair_journal_text writes for a run from 1 to MAX_RUNS, with or without the record;
// anything else (a damaged or a hand-made file, names of other files) names nothing.
std::string pair_journal_text(int run_number, bool with_record = false, bool with_weights = false);
std::optional<JournalledFiles> pair_journal_files(std::string_view text);
std::optional<int> pair_journal_run(std::string_view text);

// The writer's steps, in order; a replacement stopped after step 3 is completed by the next reader.
enum PairStep : int {
  PAIR_DATA_TEMPORARY_WRITTEN = 1,
  PAIR_LABELS_TEMPORARY_WRITTEN = 2,
  PAIR_JOURNAL_WRITTEN = 3,
  PAIR_DATA_RENAMED = 4,
  PAIR_LABELS_RENAMED = 5,
  PAIR_JOURNAL_REMOVED = 6,
  // With a prep record: its temporary is written after the labels', and renamed after them.
  PAIR_RECORD_TEMPORARY_WRITTEN = 7,
  PAIR_RECORD_RENAMED = 8,
  // With weights: their temporary is written after the record's, and renamed after it.
  PAIR_WEIGHTS_TEMPORARY_WRITTEN = 9,
  PAIR_WEIGHTS_RENAMED = 10,
};

enum class PairOutcome {
  DONE,             // the pair is replaced (or, for settle_file_pairs, no pair is half replaced)
  NOT_WRITTEN,      // a file could not be written; the old pair stands
  JOURNAL_DAMAGED,  // the journal is not one this system wrote; nothing was renamed
  STOPPED,          // the writer stopped after the step asked for (tests)
};

// Replaces the run's pair, and with `record` its prep record too. Must be called under the folder
// lock, after settle_file_pairs. `stop_after_step` (0: none) stops the writer after that step, as a
// kill would.
PairOutcome replace_file_pair(int run_number, const std::string& data, const std::string& labels,
                              int stop_after_step = 0);
PairOutcome replace_file_pair(int run_number, const std::string& data, const std::string& labels,
                              const std::optional<std::string>& record, int stop_after_step = 0);
// With the run's respondent weights too (`weights` given only with `record`).
PairOutcome replace_file_pair(int run_number, const std::string& data, const std::string& labels,
                              const std::optional<std::string>& record, const std::optional<std::string>& weights,
                              int stop_after_step = 0);

// Completes a replacement whose journal is in the folder, or removes what a replacement stopped
// before its journal left. Must be called under the folder lock, before either file is read.
// JOURNAL_DAMAGED: no file was touched; neither file of any run may be read.
// NOT_WRITTEN: a rename failed; the journal stays for the next attempt.
PairOutcome settle_file_pairs();

// Why settle_file_pairs left the folder unsettled, in one line; empty for DONE.
std::string unsettled_pair_message(PairOutcome outcome);

}  // namespace korvan
