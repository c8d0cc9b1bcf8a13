// The engine's fixed limits; every table is sized by them once for the whole program.
#pragma once

#include <cstdint>

namespace korvan {

constexpr int MAX_CLUSTERS = 10;
constexpr int MAX_VARIABLES = 300;
constexpr int MAX_RESPONDENTS = 32000;
constexpr int MAX_REPLICATIONS = 10;
constexpr int SAMPLE_SIZE = 50;

// A membership byte is MEMBER_BASE plus the cluster number; MEMBER_BASE itself is an outlier.
constexpr std::uint8_t MEMBER_BASE = 64;

}  // namespace korvan
