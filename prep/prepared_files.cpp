#include "prep/prepared_files.h"

#include <filesystem>

#include "control/folder_lock.h"
#include "control/pair_journal.h"
#include "engine/file_names.h"
#include "prep/prep_error.h"

namespace korvan {

std::string label_from_name(const std::string& name, int variable_number, int width) {
  std::string label;
  bool in_character = false;  // inside a UTF-8 sequence, whose further bytes add nothing
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const bool continuation = (byte & 0xC0) == 0x80;
      if (!(continuation && in_character)) label.push_back('?');
      in_character = !continuation || in_character;
      continue;
    }
    in_character = false;
    label.push_back(byte < 0x20 || byte == 0x7F ? ' ' : c);
  }
  const auto first = label.find_first_not_of(' ');
  if (first == std::string::npos) return "Variable " + std::to_string(variable_number);
  label.erase(0, first);
  label.resize(std::min(label.size(), static_cast<std::size_t>(width)));
  label.erase(label.find_last_not_of(' ') + 1);
  return label;
}

std::string labels_text(const std::vector<std::string>& labels) {
  std::string text;
  for (const std::string& label : labels) text += label + "\r\n";
  return text;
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
