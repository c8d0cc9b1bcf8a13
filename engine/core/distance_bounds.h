// The pruned nearest-centre search of the reclassification passes: per respondent, lower bounds
// on its distances to the centres other than its own, moved down each pass by how far each centre
// moved, so that only the centres the bounds cannot rule out are measured. The results (nearest
// centre, ties to the lowest, and the squared distance to it) are the bits of the full search.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/clustering_tables.h"
#include "engine/core/nearest_centre_variants.h"

namespace korvan {

// How a respondent's bounds are kept: one bound on the nearest of the other centres, or one per
// centre (chosen per k in bound_kind_for).
enum class BoundKind { ONE_FOR_ALL, ONE_PER_CENTRE };

BoundKind bound_kind_for(int k);

// Whether the bounds save more than they cost for k clusters of this many variables: their
// upkeep per respondent and pass, and the own centre's distance, against the k distances of
// the full search.
bool pruning_pays(int k, int variables);

// What the bounds need to know of the centres between two passes, in true (unrounded) Euclidean
// distances: at most how far each centre moved, and at least how far apart two centres stand.
struct CentreMoves {
  std::array<double, MAX_CLUSTERS> moved{};         // of centre c
  std::array<double, MAX_CLUSTERS> others_moved{};  // the most any centre but c moved
  std::array<std::array<double, MAX_CLUSTERS>, MAX_CLUSTERS> apart{};
  std::array<double, MAX_CLUSTERS> nearest_other{};  // the least apart of c and another centre
};

CentreMoves centre_moves(const CentreTable& before, const CentreTable& now, int k, int variables);

struct BoundedSearch {
  const CentreTable* centres = nullptr;
  int k = 2;
  int variables = 0;
  BoundKind kind = BoundKind::ONE_FOR_ALL;
  const CentreMoves* moves = nullptr;  // none on the first pass: every distance is measured
  nearest_centre_variants::Variant variant = nearest_centre_variants::Variant::BASELINE;
};

// The nearest centre and its squared distance for `count` respondents (values `stride` floats
// apart), whose nearest of the pass before is in `nearest` (not read on the first pass), and
// their bounds (k doubles each), which it keeps. Returns the number of
// respondent-to-centre distances it computed.
long bounded_nearest_centres(const BoundedSearch& search, const float* values, int count, int stride,
                             std::int16_t* nearest, double* distance, double* bounds);

}  // namespace korvan
