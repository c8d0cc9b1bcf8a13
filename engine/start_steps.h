// The starts as the driver takes them: the run's records and the state of its data file are
// gathered from the run, the start is computed into the tables' centres (or the sample rows),
// and a start that gives no centres is shown on its error screen, which ends the program.
#pragma once

#include "engine/engine_state.h"
#include "engine/core/starting_points.h"
#include "formats/initial_solution_file.h"

namespace korvan {

// Rows 0 to k - 1 of tables.centres from the run's records, on the program's threads.
void start_distance_based(const RunState& run, const EngineSettings& settings, EngineTables& tables, int k);
// The sample rows, drawn with the tables' random generator.
void draw_sample(const RunState& run, EngineTables& tables);
// Rows 0 to k - 1 of tables.centres from the sample rows.
void start_hierarchical(const RunState& run, EngineTables& tables, int k);
void start_density_based(const RunState& run, EngineTables& tables, int k);
// Rows 0 to k - 1 of tables.centres from the run's initial solution file.
void start_a_priori(const RunState& run, EngineTables& tables, int k);

// The start of `code` (distance-based, hierarchical or density-based, with the tables' random
// generator for a sample) computed without any screen, on any thread: false when it meets a
// fault or is another start. `in_file` is told the complete records the data file held.
bool start_quietly(const RunState& run, const EngineSettings& settings, EngineTables& tables, int code, int k,
                   std::optional<int>& in_file);
// The complete records "clusdat.%02d" holds now, as a start meets them; nothing when it does not
// open.
std::optional<int> data_file_records(const RunState& run);

// The starts that can meet a fault, each at its own place of the data-file screen.
enum class StartStep { DISTANCE_BASED, SAMPLE, A_PRIORI };

// The location code the data-file screen shows for a fault of the start.
int start_error_location(StartStep step, StartFault fault);

// The error screen of a start: the data-file screen with its location code, or the initial
// solution's boxed message.
[[noreturn]] void show_start_error(StartStep step, const StartError& error);

}  // namespace korvan
