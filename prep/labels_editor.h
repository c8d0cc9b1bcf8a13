// cluslab, the labels editor of the main menu's option 2: a run's "labels.%02d" as a scrolling
// list of at most 300 labels, each edited in place as the engine keeps it (30 characters).
#pragma once

namespace korvan {

// The status of leaving after a save that failed, with the labels not on disk.
constexpr int LABELS_NOT_SAVED = 1;

// Asks for the run number unless `run_number` is one already (1 to 20), then edits the run's
// labels until End saves them or Esc leaves; ends the program either way. A save that fails is
// said on the bottom row and the editing goes on.
[[noreturn]] void edit_labels(int run_number);

}  // namespace korvan
