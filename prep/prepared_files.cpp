#include "prep/prepared_files.h"

#include <algorithm>
#include <filesystem>

#include "output/folder_lock.h"
#include "formats/pair_journal.h"
#include "formats/file_names.h"
#include "prep/ascii_transliteration.h"
#include "prep/prep_error.h"

namespace korvan {

std::optional<std::string> label_of_name(const std::string& name, int width) {
  std::string label = transliterate_to_ascii(name);
  for (char& c : label) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  label.erase(0, label.find_first_not_of(' '));
  label.resize(std::min(label.size(), static_cast<std::size_t>(width)));
  label.erase(label.find_last_not_of(' ') + 1);
  // ASCII only, whatever the locale.
  const auto letter_or_digit = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  if (std::none_of(label.begin(), label.end(), letter_or_digit)) return std::nullopt;
  return label;
}

std::string label_from_name(const std::string& name, int variable_number, int width) {
  return label_of_name(name, width).value_or("Variable " + std::to_string(variable_number));
}

std::string column_label(const CsvHeader& header, int column, int variable_number, int width, bool use_names,
                         bool* from_label) {
  const auto at = static_cast<std::size_t>(column);
  if (from_label != nullptr) *from_label = false;
  if (!use_names && at < header.details.size()) {
    if (const auto label = label_of_name(header.details[at].label, width)) {
      if (from_label != nullptr) *from_label = true;
      return *label;
    }
  }
  return label_from_name(header.names[at], variable_number, width);
}

void check_files_free(int run_number, bool replace) {
  if (replace) return;
  for (const std::string& name : {data_file_name(run_number), labels_file_name(run_number)}) {
    std::error_code ignored;
    if (std::filesystem::symlink_status(name, ignored).type() != std::filesystem::file_type::not_found) {
      throw PrepError(name + " is already there; ask to replace the files of run " + std::to_string(run_number) +
                      ", or choose another run number.");
    }
  }
}

void write_prepared_files(int run_number, const std::string& data_bytes, const std::string& labels,
                          int stop_after_step) {
  const std::string files = data_file_name(run_number) + " and " + labels_file_name(run_number);
  const FolderLock folder_lock = FolderLock::try_lock();
  if (folder_lock.busy()) throw PrepError("A batch is running in this folder; " + files + " are not written.");
  const PairOutcome settled = settle_file_pairs();
  if (settled != PairOutcome::DONE) throw PrepError(unsettled_pair_message(settled));
  if (replace_file_pair(run_number, data_bytes, labels, stop_after_step) == PairOutcome::NOT_WRITTEN) {
    throw PrepError("Cannot write " + files + " in this folder.");
  }
}

}  // namespace korvan
