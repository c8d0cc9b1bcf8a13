// The starts as the driver takes them: the run's records and the state of its data file are
// gathered from the engine, the start is computed into engine.centres (or the sample rows), and
// a start that gives no centres is shown on its error screen, which ends the program.
#pragma once

#include "engine/engine_state.h"
#include "engine/starting_points.h"

namespace korvan {

void start_distance_based(EngineState& engine, int k);
void draw_sample(EngineState& engine);
void start_hierarchical(EngineState& engine, int k);
void start_density_based(EngineState& engine, int k);
void start_a_priori(EngineState& engine, int k);

// The error screen of a start: the data-file screen with its location code, or the initial
// solution's boxed message.
[[noreturn]] void show_start_error(const StartError& error);

}  // namespace korvan
