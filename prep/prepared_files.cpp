#include "prep/prepared_files.h"

#include <filesystem>

#include "control/control_file.h"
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

void write_prepared_files(int run_number, const std::string& data_bytes, const std::string& labels) {
  const std::string data_name = data_file_name(run_number);
  const std::string labels_name = labels_file_name(run_number);
  std::error_code ignored;
  const bool data_was_there = std::filesystem::exists(data_name, ignored);
  if (!replace_file_contents(data_name, data_bytes, WhenNoTemporaryFile::REFUSE)) throw PrepError("Cannot write " + data_name + " in this folder.");
  if (!replace_file_contents(labels_name, labels, WhenNoTemporaryFile::REFUSE)) {
    if (!data_was_there) std::filesystem::remove(data_name, ignored);
    throw PrepError("Cannot write " + labels_name + " in this folder" +
                    (data_was_there ? "; " + data_name + " is already replaced." : "."));
  }
}

}  // namespace korvan
