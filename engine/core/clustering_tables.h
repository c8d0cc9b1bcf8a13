// The working tables of the clustering computations, sized by the engine's limits: centres, the
// sample rows, membership areas and the starts' working space, and the record of a replication.
#pragma once

#include <array>
#include <cstdint>

#include "formats/engine_limits.h"
#include "formats/membership_file.h"

namespace korvan {

using CentreTable = std::array<std::array<float, MAX_VARIABLES>, MAX_CLUSTERS>;
using SampleTable = std::array<std::array<float, MAX_VARIABLES>, SAMPLE_SIZE>;
using PairMatrix = std::array<std::array<float, SAMPLE_SIZE>, SAMPLE_SIZE>;

// The starting strategies' working tables: the sample list and its random keys while a sample
// is drawn, and the pair matrix of the hierarchical and density-based starts.
struct StartTables {
  std::array<std::int16_t, MAX_RESPONDENTS> sample_list{};
  std::array<std::int8_t, MAX_RESPONDENTS> sample_keys{};
  PairMatrix pairs{};
};

// Start codes of a replication.
enum StartCode : std::int16_t {
  START_DISTANCE_BASED = 1,
  START_HIERARCHICAL = 2,
  START_DENSITY_BASED = 3,
  START_A_PRIORI = 5,
};

struct ReplicateRecord {
  std::int16_t start_code = 0;        // the start its strategy gave it
  std::int16_t smallest_cluster = 0;  // smallest cluster after its reclassification
};

}  // namespace korvan
