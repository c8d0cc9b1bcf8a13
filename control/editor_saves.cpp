/*
 * Saves or deletes the editor's files and keeps EditorSaves in step. Each result goes through
 * note, which sets that file's pending flag when the outcome failed. On failure only, note also
 * puts the verb, the file name and the reason on the bottom row.
 */
#include "control/editor_saves.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/screen_pieces.h"
#include "formats/control_file.h"
#include "output/folder_lock.h"

namespace korvan {

namespace {

void note(bool& pending, const char* verb, const char* file, const SaveOutcome& outcome) {
  pending = !outcome.saved;
  if (!outcome.saved) report_on_bottom_row(std::string(verb) + " \"" + file + "\": " + outcome.reason + ".");
}

}  // namespace

void save_control_file_or_report(const RunTable& table, EditorSaves& saves) {
  note(saves.control_file_pending, "Cannot save", CONTROL_FILE_NAME, save_control_file(table));
}

void save_color_file_or_report(std::int16_t color, EditorSaves& saves) {
  note(saves.color_file_pending, "Cannot save", COLOR_FILE_NAME, save_color_file(color));
}

bool remove_control_file_or_report(EditorSaves& saves) {
  SaveOutcome outcome;
  const FolderLock folder_lock = FolderLock::try_lock();
  if (folder_lock.busy()) {
    outcome = {false, "a batch is running in this folder"};
  } else if (std::remove(CONTROL_FILE_NAME) != 0 && errno != ENOENT) {
    outcome = {false, std::strerror(errno)};
  }
  note(saves.control_file_pending, "Cannot delete", CONTROL_FILE_NAME, outcome);
  return outcome.saved;
}

}  // namespace korvan
