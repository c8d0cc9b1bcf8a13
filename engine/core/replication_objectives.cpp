#include "engine/core/replication_objectives.h"

#include <span>
#include <vector>

#include "statistics/cluster_validity.h"
#include "statistics/partition_agreement.h"
#include "statistics/validity_threads.h"

namespace korvan {

namespace {

// The objectives are kept to 4 decimals, the shares of variance and the indices as the reports
// would print them.
constexpr int WITHIN_SS_DECIMALS = 4;
constexpr int SHARE_DECIMALS = 2;
constexpr int INDEX_DECIMALS = 4;

}  // namespace

void record_replication_objectives(const DataRecords& data, const ReplicationMembers& members, bool copies,
                                   SectionFigures& section, int threads) {
  const RespondentRows rows{data.floats.data() + 1, data.count, data.variables, data.stride()};
  const auto count = members.size();
  std::vector<std::vector<int>> clusters(count);
  std::vector<PartitionSpreadRecord> spreads(count);
  detail::run_validity_parts(static_cast<int>(count), threads, [&](int part) {
    const auto r = static_cast<std::size_t>(part);
    clusters[r] = clusters_of_membership(std::span<const std::uint8_t>(members[r]->data(),
                                                                       static_cast<std::size_t>(data.count)));
    spreads[r] = partition_spread(rows, clusters[r]);
  });
  std::vector<double> within(count);
  for (std::size_t r = 0; r < count; ++r) {
    const PartitionSpreadRecord& spread = spreads[r];
    within[r] = spread.within_ss;
    if (r < section.replications.size()) {
      section.replications[r].within_ss = as_printed(spread.within_ss, WITHIN_SS_DECIMALS);
      if (spread.variance_explained) {
        section.replications[r].variance_explained = as_printed(100.0 * *spread.variance_explained, SHARE_DECIMALS);
      }
    }
  }
  if (count == 0) return;
  std::size_t best = 0;
  for (std::size_t r = 1; r < count; ++r) {
    if (within[r] < within[best]) best = r;
  }
  section.best_replication = static_cast<int>(best) + 1;
  if (best < section.replications.size()) {
    section.best_within_ss = section.replications[best].within_ss;
    section.best_variance_explained = section.replications[best].variance_explained;
  }
  section.adjusted_rand.assign(count, std::vector<std::optional<double>>(count));
  for (std::size_t p = 0; p < count; ++p) {
    for (std::size_t q = p + 1; q < count; ++q) {
      const double index = as_printed(adjusted_rand_index(clusters[p], clusters[q]), INDEX_DECIMALS);
      section.adjusted_rand[p][q] = index;
      section.adjusted_rand[q][p] = index;
    }
  }
  section.copies = copies;
}

void record_best_against_chosen(int chosen, SectionFigures& section) {
  if (!section.best_replication) return;
  const auto best = static_cast<std::size_t>(*section.best_replication - 1);
  const auto kept = static_cast<std::size_t>(chosen - 1);
  if (best == kept) {
    section.ari_best_chosen = 1.0;
  } else if (best < section.adjusted_rand.size() && kept < section.adjusted_rand.size()) {
    section.ari_best_chosen = section.adjusted_rand[best][kept];
  }
}

}  // namespace korvan
