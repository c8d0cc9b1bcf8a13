#include "engine/core/replication_objectives.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "statistics/cluster_validity.h"
#include "statistics/partition_agreement.h"
#include "statistics/squared_deviation.h"
#include "statistics/validity_threads.h"

namespace korvan {

namespace {

// The objectives are kept to 4 decimals, the shares of variance and the indices as the reports
// would print them.
constexpr int WITHIN_SS_DECIMALS = 4;
constexpr int SHARE_DECIMALS = 2;
constexpr int INDEX_DECIMALS = 4;

// One replication's within and total sums of squares about its clusters' means and the grand
// mean of its clustered respondents, outliers left out: partition_spread's figures, the same
// bits.
struct ReplicationSpread {
  double within_ss = 0.0;
  double total_ss = 0.0;
  int respondents = 0;
};

using Doubles8 = double __attribute__((vector_size(64)));

// sums[v] += row[v], eight variables to an instruction where the processor allows.
__attribute__((always_inline)) inline void add_row_body(const double* row, double* sums, std::size_t variables) {
  std::size_t v = 0;
  for (; v + 8 <= variables; v += 8) {
    Doubles8 x;
    Doubles8 total;
    std::memcpy(&x, row + v, sizeof x);
    std::memcpy(&total, sums + v, sizeof total);
    total += x;
    std::memcpy(sums + v, &total, sizeof total);
  }
  for (; v < variables; ++v) sums[v] += row[v];
}

__attribute__((target("avx512f"))) void add_row_avx512(const double* row, double* sums, std::size_t variables) {
  add_row_body(row, sums, variables);
}

void add_row_plain(const double* row, double* sums, std::size_t variables) { add_row_body(row, sums, variables); }

// The sums of squares of several replications at once, each partition_spread's figure for it
// alone, the same bits: the respondents in order, each one's squared deviation formed as
// squared_deviation.h forms it. The records are read once for all of them, and replications that
// leave out the same respondents share one grand mean and one total sum.
void replication_spreads(const RespondentRows& rows, const std::vector<std::vector<int>>& clusters,
                         std::size_t first, std::size_t last, std::vector<ReplicationSpread>& spreads) {
  const auto variables = static_cast<std::size_t>(rows.variables);
  const auto respondents = static_cast<std::size_t>(rows.respondents);
  // Replications grouped by the respondents they leave out.
  std::vector<std::size_t> group_of(last - first);
  std::vector<std::size_t> group_first;
  for (std::size_t r = first; r < last; ++r) {
    std::size_t g = 0;
    for (; g < group_first.size(); ++g) {
      const std::vector<int>& a = clusters[group_first[g]];
      const std::vector<int>& b = clusters[r];
      bool same = true;
      for (std::size_t n = 0; n < respondents && same; ++n) same = (a[n] == OUTLIER_CLUSTER) == (b[n] == OUTLIER_CLUSTER);
      if (same) break;
    }
    if (g == group_first.size()) group_first.push_back(r);
    group_of[r - first] = g;
  }
  const std::size_t groups = group_first.size();
  std::vector<int> highest(last - first, 0);
  for (std::size_t r = first; r < last; ++r) {
    for (std::size_t n = 0; n < respondents; ++n) highest[r - first] = std::max(highest[r - first], clusters[r][n]);
  }

  // First pass: each group's grand mean and each replication's cluster means.
  std::vector<std::vector<double>> grand(groups, std::vector<double>(variables, 0.0));
  std::vector<int> included(groups, 0);
  std::vector<std::vector<double>> means(last - first);
  std::vector<std::vector<std::int64_t>> sizes(last - first);
  for (std::size_t r = first; r < last; ++r) {
    means[r - first].assign((static_cast<std::size_t>(highest[r - first]) + 1) * variables, 0.0);
    sizes[r - first].assign(static_cast<std::size_t>(highest[r - first]) + 1, 0);
  }
  const bool wide = __builtin_cpu_supports("avx512f");
  const auto add_row = wide ? add_row_avx512 : add_row_plain;
  std::vector<double> own(variables);
  const WidenValues widen = widen_values_for();
  for (std::size_t n = 0; n < respondents; ++n) {
    const float* values = rows.row(static_cast<int>(n));
    widen(values, own.data(), variables);
    for (std::size_t g = 0; g < groups; ++g) {
      if (clusters[group_first[g]][n] == OUTLIER_CLUSTER) continue;
      ++included[g];
      add_row(own.data(), grand[g].data(), variables);
    }
    for (std::size_t r = first; r < last; ++r) {
      const int cluster = clusters[r][n];
      if (cluster == OUTLIER_CLUSTER) continue;
      ++sizes[r - first][static_cast<std::size_t>(cluster)];
      add_row(own.data(), means[r - first].data() + static_cast<std::size_t>(cluster) * variables, variables);
    }
  }
  for (std::size_t g = 0; g < groups; ++g) {
    if (included[g] == 0) continue;
    for (std::size_t v = 0; v < variables; ++v) grand[g][v] /= included[g];
  }
  for (std::size_t r = first; r < last; ++r) {
    for (std::size_t c = 0; c < sizes[r - first].size(); ++c) {
      if (sizes[r - first][c] == 0) continue;
      double* mean = means[r - first].data() + c * variables;
      for (std::size_t v = 0; v < variables; ++v) mean[v] /= static_cast<double>(sizes[r - first][c]);
    }
  }

  // Second pass: the squared deviations of each respondent from its cluster's mean (each
  // replication's within sum) and from its group's grand mean (the group's total sum).
  const SquaredDeviations deviations = squared_deviations_for();
  std::vector<double> within(last - first, 0.0);
  std::vector<double> total(groups, 0.0);
  // The chains this respondent belongs to (its replications' clusters, then its groups'), their
  // centres, and its deviations from them.
  std::vector<double*> chain((last - first) + groups);
  std::vector<const double*> centre(chain.size());
  std::vector<double> squares(chain.size());
  for (std::size_t n = 0; n < respondents; ++n) {
    const float* values = rows.row(static_cast<int>(n));
    widen(values, own.data(), variables);
    std::size_t count = 0;
    for (std::size_t r = first; r < last; ++r) {
      const int cluster = clusters[r][n];
      if (cluster == OUTLIER_CLUSTER) continue;
      chain[count] = &within[r - first];
      centre[count++] = means[r - first].data() + static_cast<std::size_t>(cluster) * variables;
    }
    for (std::size_t g = 0; g < groups; ++g) {
      if (clusters[group_first[g]][n] == OUTLIER_CLUSTER) continue;
      chain[count] = &total[g];
      centre[count++] = grand[g].data();
    }
    deviations(own.data(), centre.data(), squares.data(), count, variables);
    for (std::size_t j = 0; j < count; ++j) *chain[j] += squares[j];
  }
  for (std::size_t r = first; r < last; ++r) {
    const std::size_t g = group_of[r - first];
    spreads[r].within_ss = within[r - first];
    spreads[r].total_ss = total[g];
    spreads[r].respondents = included[g];
  }
}

}  // namespace

void record_replication_objectives(const DataRecords& data, const ReplicationMembers& members, bool copies,
                                   SectionFigures& section, int threads) {
  const RespondentRows rows{data.floats.data() + 1, data.count, data.variables, data.stride()};
  const auto count = members.size();
  std::vector<std::vector<int>> clusters(count);
  detail::run_validity_parts(static_cast<int>(count), threads, [&](int part) {
    const auto r = static_cast<std::size_t>(part);
    clusters[r] = clusters_of_membership(std::span<const std::uint8_t>(members[r]->data(),
                                                                       static_cast<std::size_t>(data.count)));
    // The clusters numbered in order of first appearance (numbers come from bytes: a table of
    // every byte's number serves).
    std::array<int, 512> renumbered{};
    int next = 0;
    for (int& cluster : clusters[r]) {
      if (cluster == OUTLIER_CLUSTER) continue;
      int& to = renumbered[static_cast<std::size_t>(cluster + 256) & 511];
      if (to == 0) to = ++next;
      cluster = to;
    }
  });
  // Replications that ended with the same partition have the same sums, to the bit, whatever
  // numbers their clusters bear: a respondent's term is its deviation from its own cluster's
  // mean, and a cluster's mean does not depend on its number. So do their agreements (counts of
  // pairs, whole numbers). Each partition is formed once, for the first replication that ended
  // with it (the distance-based start's copies, and replications that settled on one solution,
  // are often most of a section's), its clusters numbered in order of first appearance. The
  // distinct ones split into one run of neighbours per thread, each run's sums formed together.
  std::vector<std::size_t> same_as(count);
  std::vector<std::vector<int>> distinct_clusters_of;
  std::vector<std::size_t> distinct_of(count);
  for (std::size_t r = 0; r < count; ++r) {
    same_as[r] = r;
    for (std::size_t e = 0; e < r; ++e) {
      if (same_as[e] == e && std::equal(clusters[e].begin(), clusters[e].end(), clusters[r].begin(), clusters[r].end())) {
        same_as[r] = e;
        break;
      }
    }
    if (same_as[r] == r) {
      distinct_of[r] = distinct_clusters_of.size();
      distinct_clusters_of.push_back(clusters[r]);
    } else {
      distinct_of[r] = distinct_of[same_as[r]];
    }
  }
  const std::size_t distinct = distinct_clusters_of.size();
  std::vector<ReplicationSpread> distinct_spreads(distinct);
  const std::size_t parts =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), 1, std::max<std::size_t>(distinct, 1));
  detail::run_validity_parts(static_cast<int>(parts), threads, [&](int part) {
    const std::size_t first = distinct * static_cast<std::size_t>(part) / parts;
    const std::size_t last = distinct * (static_cast<std::size_t>(part) + 1) / parts;
    if (first < last) replication_spreads(rows, distinct_clusters_of, first, last, distinct_spreads);
  });
  std::vector<ReplicationSpread> spreads(count);
  for (std::size_t r = 0; r < count; ++r) spreads[r] = distinct_spreads[distinct_of[r]];
  std::vector<double> within(count);
  for (std::size_t r = 0; r < count; ++r) {
    const ReplicationSpread& spread = spreads[r];
    within[r] = spread.within_ss;
    if (r < section.replications.size()) {
      section.replications[r].within_ss = as_printed(spread.within_ss, WITHIN_SS_DECIMALS);
      // As partition_spread: no share of variance without respondents or without any spread.
      if (spread.respondents > 0 && spread.total_ss > 0.0) {
        section.replications[r].variance_explained =
            as_printed(100.0 * (1.0 - spread.within_ss / spread.total_ss), SHARE_DECIMALS);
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
  // The index of two replications is that of their distinct memberships: each pair of distinct
  // ones (and each one with itself, where it has copies) is measured once, the pairs shared
  // among the threads.
  std::vector<std::pair<std::size_t, std::size_t>> measured;
  std::vector<std::size_t> copies_of(distinct, 0);
  for (std::size_t r = 0; r < count; ++r) ++copies_of[distinct_of[r]];
  for (std::size_t a = 0; a < distinct; ++a) {
    if (copies_of[a] > 1) measured.emplace_back(a, a);
    for (std::size_t b = a + 1; b < distinct; ++b) measured.emplace_back(a, b);
  }
  std::vector<double> indices(measured.size());
  detail::run_validity_parts(static_cast<int>(measured.size()), threads, [&](int part) {
    const auto [a, b] = measured[static_cast<std::size_t>(part)];
    indices[static_cast<std::size_t>(part)] =
        as_printed(adjusted_rand_index(distinct_clusters_of[a], distinct_clusters_of[b]), INDEX_DECIMALS);
  });
  std::vector<double> index_of(distinct * distinct, 0.0);
  for (std::size_t m = 0; m < measured.size(); ++m) {
    const auto [a, b] = measured[m];
    index_of[a * distinct + b] = indices[m];
    index_of[b * distinct + a] = indices[m];
  }
  section.adjusted_rand.assign(count, std::vector<std::optional<double>>(count));
  for (std::size_t p = 0; p < count; ++p) {
    for (std::size_t q = p + 1; q < count; ++q) {
      const double index = index_of[distinct_of[p] * distinct + distinct_of[q]];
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
