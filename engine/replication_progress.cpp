/*
 * Draws the driver's progress rows for a replication, checks for the End key between passes, and
 * turns a replication's cluster numbers into membership bytes that write_group_file saves; a
 * failed write ends on the temporary-file error.
 */
#include "engine/replication_progress.h"

#include "console/screen.h"
#include "engine/clustering_steps.h"
#include "engine/engine_fail.h"
#include "formats/file_names.h"
#include "formats/membership_file.h"
#include "engine/temporary_files.h"

namespace korvan {

void show_replication_head(int replication, int start_code) {
  // Clearing row 3 first removes the last pass row left by the previous replication.
  clear_line_from(3, 35);
  set_cursor(2, 35);
  screen_printf("Replication # %d", replication + 1);
  set_cursor(2, 55);
  clear_line_from(2, 55);
  screen_printf("%s", start_strategy_label(start_code));
}

void show_pass_rows(const PassRecord& record, int pass, int outlier_distance) {
  clear_line_from(3, 35);
  set_cursor(3, 35);
  if (pass == 0) {
    screen_printf("Classified %d individuals", record.changed);
  } else {
    screen_printf("Iteration %2d: Reclassified %5d", pass, record.changed);
  }
  clear_line_from(4, 35);
  set_cursor(4, 35);
  // Row 4 is cleared on every pass, so with no outlier distance it stays blank.
  if (outlier_distance != 0) screen_printf("              Outliers:    %5d", record.outliers);
  present_screen();
}

void show_iterations(int replication, int iterations) {
  // Each replication has a 4-column field from column 32: replication 2 prints at column 40.
  set_cursor(6, 32 + 4 * replication);
  screen_printf("%4d", iterations);
}

// A key is read only when one is waiting; any key other than End is read and gives false.
bool end_key_pressed() { return key_waiting() && get_key() == KEY_END; }

void end_between_passes() { end_engine(0); }

std::unique_ptr<MembershipArea> membership_bytes(int respondents, const MembershipArea& members) {
  auto bytes = std::make_unique<MembershipArea>();
  for (std::size_t i = 0; i < static_cast<std::size_t>(respondents); ++i) {
    (*bytes)[i] = static_cast<std::uint8_t>(MEMBER_BASE + members[i]);
  }
  return bytes;
}

void write_group_file(int replication, int respondents, const MembershipArea& bytes) {
  // Without its group file the replication could not be compared: say so now.
  const std::string name = group_file_name(replication + 1);
  if (!write_membership_file(name, respondents, bytes)) temporary_file_write_error(name);
}

}  // namespace korvan
