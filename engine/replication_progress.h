// The rows of the progress screen that follow a replication: its number and start, each pass's
// reclassified and outlier counts, its number of iterations; the End key between passes; and
// the group file it leaves. Drawn by the driver, never by a computation.
#pragma once

#include <memory>

#include "engine/engine_state.h"
#include "engine/core/replication_work.h"

namespace korvan {

// "Replication # %d" at row 2 and the start's label beside it; row 3 cleared.
void show_replication_head(int replication, int start_code);
// Rows 3 and 4 after pass `pass` (0 the first).
void show_pass_rows(const PassRecord& record, int pass, int outlier_distance);
// The replication's count of iterations in its column of row 6.
void show_iterations(int replication, int iterations);
// Reads a waiting key, if any; true when it is the End key.
bool end_key_pressed();
// The End key between passes: ends the program at once (the driver leaves the screen).
[[noreturn]] void end_between_passes();
// The N memberships of a replication's passes (cluster numbers) as membership bytes: 64 plus each.
std::unique_ptr<MembershipArea> membership_bytes(int respondents, const MembershipArea& members);
// "group%02d" of replication + 1 from its membership bytes.
void write_group_file(int replication, int respondents, const MembershipArea& bytes);

}  // namespace korvan
