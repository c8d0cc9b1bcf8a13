// Starting centres of a replication: distance-based (spread-out respondents of one pass),
// hierarchical (complete linkage on a random sample), density-based (the densest respondents
// of a random sample) and a priori (group means of the user's initial solution).
#pragma once

#include "engine/engine_state.h"

namespace korvan {

// The closest pair (a < b) of the first `count` centres and its squared distance; among equal
// distances the first pair in scan order ((0, 1), (0, 2), ..., (1, 2), ...) wins.
double closest_centre_pair(const CentreTable& centres, int count, int variables, int& a, int& b);
// The squared distance of a respondent to each of the first `count` centres, into distances
// (32-bit), and the smallest of them.
double distances_to_centres(const CentreTable& centres, const float* values, float* distances,
                            int count, int variables);

void start_distance_based(EngineState& engine, int k);
// Draws m = min(SAMPLE_SIZE, N) respondents by random keys into sample_rows, in file order.
void draw_sample(EngineState& engine);
void start_hierarchical(EngineState& engine, int k);
void start_density_based(EngineState& engine, int k);
// Group means of the k-cluster column of "clusinit.%02d".
void start_a_priori(EngineState& engine, int k);

}  // namespace korvan
