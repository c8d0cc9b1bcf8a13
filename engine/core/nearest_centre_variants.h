// The instruction-set variants of the nearest-centre search, each callable on its own so that
// the tests can run every one against the plain loop, a variant this processor would not
// choose included. The engine calls nearest_centres (reclassification.h), which picks one.
#pragma once

#include <cstdint>

#include "engine/core/clustering_tables.h"

namespace korvan::nearest_centre_variants {

enum class Variant {
  BASELINE,  // any x86-64 (or any other processor)
  AVX2,      // x86-64 with the 256-bit registers
  AVX512,    // x86-64 with the 512-bit registers (AVX-512 F)
};

// Whether this processor can run the variant.
bool runs_here(Variant variant);

// The variant nearest_centres uses on this processor.
Variant chosen();

// nearest_centres with the given variant, which must run here.
void nearest_centres_with(Variant variant, const CentreTable& centres, int k, int variables, const float* values,
                          int count, int stride, std::int16_t* nearest, double* distance);

// The search of the pruned passes: the respondents whose values `rows` lists, each one's nearest
// centre and its squared distance as nearest_centres gives them, and in every[n * k + c] its
// squared distance to each centre c (the same bits).
void centre_distances_with(Variant variant, const CentreTable& centres, int k, int variables, const float* const* rows,
                           int count, std::int16_t* nearest, double* distance, double* every);

// The squared distance of each listed respondent to its own listed centre, with the bits of
// squared_distance (and so of the search).
void own_centre_distances_with(Variant variant, const float* const* rows, const float* const* centres, int count,
                               int variables, double* distance);

}  // namespace korvan::nearest_centre_variants
