// What one replication's reclassification works on and gives back: its inputs, its own working
// tables, the record of each pass and the result of the last.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/clustering_tables.h"
#include "formats/data_file.h"

namespace korvan {

struct ReclassifyResult {
  std::int16_t smallest_cluster = 0;  // of the last pass
  std::int16_t outliers = 0;          // of the last pass
  int iterations = 0;                 // passes after the first, or the limit when it did not settle
  bool stopped = false;               // the report stopped the passes before their end
  // The squared distance above which the last pass set a respondent aside (infinite for the
  // first pass): with the final centres, the rule that gives the final memberships.
  double outlier_threshold = 0.0;
};

// What the driver shows of one pass.
struct PassRecord {
  int changed = 0;                     // respondents whose cluster differs from the previous pass
  int outliers = 0;                    // outliers of the pass
  double mean_squared_distance = 0.0;  // of all respondents to their nearest centre
  long distances = 0;                  // respondent-to-centre distances the pass computed
};

// After every pass, its record; false stops the passes there (the End key). A pass that changed
// nothing ends the passes whatever the answer.
using PassReport = std::function<bool(const PassRecord&)>;

// One replication's own working tables.
struct ReplicationTables {
  CentreTable centres{};      // in: rows 0 to k - 1 the starting centres; out: the final centres
  CentreTable centre_sums{};  // per-cluster sums of a pass
  MembershipArea members{};   // out: cluster number (0 to k) of each respondent, 0 an outlier
  std::array<std::int16_t, MAX_RESPONDENTS> nearest{};  // of the pass in hand
  std::array<double, MAX_RESPONDENTS> distance{};
  // The pruned passes' lower bounds on each respondent's distances to the centres (k per
  // respondent, sized when a pruned replication begins; none for the plain passes), and the
  // centres of the pass before, from which the bounds are moved.
  std::vector<double> centre_bounds;
  CentreTable previous_centres{};
};

// How the passes find each respondent's nearest centre: as the engine chooses (pruned where it
// pays, distance_bounds.h), or always the plain search of every centre, or always pruned.
enum class PassSearch { ENGINE_CHOICE, PLAIN, PRUNED };

struct ReclassifyInput {
  const DataRecords* data = nullptr;  // the run's records; N is its count
  int k = 2;
  int max_iterations = 1;
  int outlier_distance = 0;
  // Tests and benchmarks only: PLAIN measures every respondent's distance to every centre in
  // every pass, PRUNED uses the bounds whatever k and the number of variables; the results are
  // the same bits either way, only the work differs.
  PassSearch search = PassSearch::ENGINE_CHOICE;
  // Tests and benchmarks only: a nearest_centre_variants::Variant and a BoundKind (as numbers)
  // in place of the processor's and the k's own choice; -1 keeps the choice.
  int search_variant = -1;
  int bound_kind = -1;
};

}  // namespace korvan
