/*
 * Guards and writes a run's prepared pair. check_files_free refuses an existing pair up front
 * unless replacing was asked for. write_prepared_files takes the folder lock, settles any pair
 * left unsettled, then hands the data, labels, prep record and weights to replace_file_pair.
 */
#include "prep/prepared_files.h"

#include <algorithm>
#include <filesystem>

#include "output/folder_lock.h"
#include "formats/pair_journal.h"
#include "formats/file_names.h"
#include "survey/prep_error.h"

namespace korvan {

void check_files_free(int run_number, bool replace) {
  if (replace) return;
  for (const std::string& name : {data_file_name(run_number), labels_file_name(run_number)}) {
    std::error_code ignored;
    // Any entry counts, even a dangling link or a directory. A status error other than not-found
    // yields a type other than not_found, so it refuses too.
    if (std::filesystem::symlink_status(name, ignored).type() != std::filesystem::file_type::not_found) {
      throw PrepError(name + " is already there; ask to replace the files of run " + std::to_string(run_number) +
                      ", or choose another run number.");
    }
  }
}

void write_prepared_files(int run_number, const std::string& data_bytes, const std::string& labels,
                          const std::optional<FileIdentity>& survey, const std::optional<PreparedWeights>& weights,
                          int stop_after_step) {
  const std::string files = data_file_name(run_number) + " and " + labels_file_name(run_number);
  const FolderLock folder_lock = FolderLock::try_lock();
  if (folder_lock.busy()) throw PrepError("A batch is running in this folder; " + files + " are not written.");
  // Settling runs after the lock and before the new write, so an earlier unsettled pair is dealt
  // with before this one replaces it.
  const PairOutcome settled = settle_file_pairs();
  if (settled != PairOutcome::DONE) throw PrepError(unsettled_pair_message(settled));
  std::optional<std::string> record;
  std::optional<std::string> weights_bytes;
  // Weights are written only with a survey's prep record; without a survey, both stay empty.
  if (survey) {
    PrepRecord prep{run_number, *survey, std::nullopt};
    if (weights) {
      prep.weights = weights->entry;
      weights_bytes = weights->file_bytes;
    }
    record = prep_record_text(prep);
  }
  if (replace_file_pair(run_number, data_bytes, labels, record, weights_bytes, stop_after_step) ==
      PairOutcome::NOT_WRITTEN) {
    throw PrepError("Cannot write " + files + " in this folder.");
  }
}

}  // namespace korvan
