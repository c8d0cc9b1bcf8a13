// The engine's fixed limits; every table is sized by them once for the whole program.
#pragma once

#include <cstdint>
#include <limits>

namespace korvan {

constexpr int MAX_CLUSTERS = 10;
constexpr int MAX_VARIABLES = 300;
constexpr int MAX_RESPONDENTS = 32000;
constexpr int MAX_REPLICATIONS = 10;
constexpr int SAMPLE_SIZE = 50;

// The largest magnitude of a clustering value in a data file. The engine sums values and
// squares of values in 32-bit floats over up to MAX_RESPONDENTS respondents (the centre sums,
// and the profile's sums of squares), and keeps squared distances between two respondents in
// 32-bit floats; within this bound every such sum stays finite: 32000 squares of 1e17 come to
// 3.2e38, below the 3.4e38 that a 32-bit float holds. Values from data preparation beyond it are
// refused, and so is a data file holding one.
constexpr float DATA_VALUE_LIMIT = 1e17f;
static_assert(1.01 * MAX_RESPONDENTS * DATA_VALUE_LIMIT * DATA_VALUE_LIMIT < std::numeric_limits<float>::max(),
              "a sum of squares over all respondents must stay finite in 32 bits");
static_assert(1.01 * MAX_VARIABLES * (2.0 * DATA_VALUE_LIMIT) * (2.0 * DATA_VALUE_LIMIT) <
                  std::numeric_limits<float>::max(),
              "a squared distance between two respondents must stay finite in 32 bits");

// A membership byte is MEMBER_BASE plus the cluster number; MEMBER_BASE itself is an outlier.
constexpr std::uint8_t MEMBER_BASE = 64;

}  // namespace korvan
