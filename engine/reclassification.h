// One replication's reclassification: every respondent to its nearest centre, every centre to
// the mean of its members, until no respondent changes or the iteration limit is reached, with
// respondents far beyond the average distance set aside as outliers.
#pragma once

#include "engine/clustering_steps.h"
#include "engine/engine_state.h"

namespace korvan {

// The byte a membership area holds for a respondent not yet classified.
constexpr std::uint8_t NOT_CLASSIFIED = 0xFF;

// Reclassifies from rows 0 to k - 1 of engine.centres; leaves the final centres there, the
// memberships (0 to k, 0 an outlier) in engine.members_a, and writes "group%02d" of
// replication + 1. The End key between passes ends the program.
ReclassifyResult reclassify(EngineState& engine, int replication, int k);

// The nearest of the first k centres to each of `count` respondents (values `stride` floats
// apart), ties to the lower centre, and its squared distance.
void nearest_centres(const CentreTable& centres, int k, int variables, const float* values, int count,
                     int stride, std::int16_t* nearest, double* distance);

}  // namespace korvan
