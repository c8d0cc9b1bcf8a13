// The profile of a chosen solution as the engine's step: its statistics computed from the run's
// records and the solution held in memory, shown with a review loop and written to both reports
// and the run record.
#pragma once

#include <memory>
#include <variant>

#include "engine/core/profile_statistics.h"
#include "engine/engine_state.h"
#include "engine/profile_screens.h"

namespace korvan {

// Shows and reports the run's k-cluster solution; its outliers and figures go to the section.
// Returns 0 when done, -2 when the user pressed End at a pause between the per-cluster screens.
int profile_clusters(RunState& run, BatchPages& pages, SectionState& section, const EngineSettings& settings, int k);

// The run's records as the profile meets them: "clusdat.%02d" must still open (kind 1, code 4
// otherwise) and hold the N records (kind 2, code 5 otherwise); the records are those the run
// checks kept, or, when the run has none in memory, read from the file now.
std::variant<std::shared_ptr<const DataRecords>, RecordsFault> profile_records(const RunState& run);

// What the profile's screens and tables read of the run and the section.
ProfileLayout profile_layout(const RunState& run, const SectionState& section);

}  // namespace korvan
