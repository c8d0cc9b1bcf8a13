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
};

// Whether this processor can run the variant.
bool runs_here(Variant variant);

// The variant nearest_centres uses on this processor.
Variant chosen();

// nearest_centres with the given variant, which must run here.
void nearest_centres_with(Variant variant, const CentreTable& centres, int k, int variables, const float* values,
                          int count, int stride, std::int16_t* nearest, double* distance);

}  // namespace korvan::nearest_centre_variants
