/*
 * Scores how reproducible each replication of a section is: every pair's memberships are
 * cross-tabulated, the second's columns exchanged until its clusters line up with the first's, and
 * the matched diagonal turned into a chance-corrected percentage. Each replication's average over
 * its partners, seeded with a small random amount, picks the chosen one, preferring those whose
 * smallest cluster reaches the minimum size.
 */
#include "engine/core/replicate_comparison.h"

#include <utility>

namespace korvan {

void match_clusters(int n, ClusterTable& table) {
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (int j = 1; j <= n - 2; ++j) {
      for (int l = j + 1; l <= n - 1; ++l) {
        const auto J = static_cast<std::size_t>(j);
        const auto L = static_cast<std::size_t>(l);
        // No overflow: the four cells hold distinct respondents, at most 32000 in all.
        const auto gain = static_cast<std::int16_t>(table[J][J] + table[L][L] - table[J][L] - table[L][J]);
        // Exchanging columns J and L puts cells [J][L] and [L][J] on the diagonal in place of
        // [J][J] and [L][L], so a negative gain means the diagonal grows; each exchange raises it
        // strictly, which ends the repeat loop.
        if (gain < 0) {
          for (auto& row : table) std::swap(row[J], row[L]);
          exchanged = true;
        }
      }
    }
  }
}

double adjusted_agreement(const ClusterTable& table, int k, int respondents) {
  double agreeing = 0.0;
  for (int c = 0; c <= k; ++c) agreeing += table[static_cast<std::size_t>(c)][static_cast<std::size_t>(c)];
  const double proportion = agreeing / respondents;
  // With k = 4, a proportion of 1 gives (4 - 1) / 3 * 100 = 100 and a proportion of 1/4 gives 0;
  // the outlier cell [0][0] counts among the agreeing.
  return (k * proportion - 1.0) / (k - 1) * 100.0;
}

void compare_replications(const ComparisonInput& input, const ReplicationMembers& members, EngineRandom& random,
                          ReplicateComparison& c) {
  const int replications = input.replications;
  const int n = input.respondents;
  const int k = input.k;
  c = ReplicateComparison{};
  c.replications = replications;
  // Small random amounts, drawn after the section's samples, decide between equal agreements.
  for (int p = 0; p < replications; ++p) {
    c.average[static_cast<std::size_t>(p)] = static_cast<float>(random.draw() / 32768000.0);
    c.smallest[static_cast<std::size_t>(p)] = (*input.replicates)[static_cast<std::size_t>(p)].smallest_cluster;
  }

  for (int i = 0; i + 1 < replications; ++i) {
    const MembershipArea& first = *members[static_cast<std::size_t>(i)];
    for (int j = i + 1; j < replications; ++j) {
      const MembershipArea& second = *members[static_cast<std::size_t>(j)];
      ClusterTable table{};
      for (std::size_t r = 0; r < static_cast<std::size_t>(n); ++r) {
        // Rows are the first replication's clusters and columns the second's, so matching
        // renumbers only the second.
        ++table[first[r] - MEMBER_BASE][second[r] - MEMBER_BASE];
      }
      match_clusters(k + 1, table);
      const double adjusted = adjusted_agreement(table, k, n);
      const auto I = static_cast<std::size_t>(i);
      const auto J = static_cast<std::size_t>(j);
      c.average[I] = static_cast<float>(c.average[I] + adjusted);
      c.average[J] = static_cast<float>(c.average[J] + adjusted);
      c.agreement[I][J] = static_cast<float>(adjusted);
      c.agreement[J][I] = static_cast<float>(adjusted);
    }
  }

  // The earliest replication wins a tie; none whose average is not above -1e-10 is chosen.
  double best_value = -1e-10;
  for (std::size_t p = 0; p < static_cast<std::size_t>(replications); ++p) {
    c.average[p] = c.average[p] / static_cast<float>(replications - 1);
    if (c.average[p] > best_value && c.smallest[p] >= input.min_cluster_size) {
      c.best = static_cast<int>(p);
      best_value = c.average[p];
      c.qualified = true;
    }
  }
  // Without any qualified replication, the highest average wins regardless of cluster size; if
  // none exceeds -1e-10 either, best keeps its reset value 0.
  if (!c.qualified) {
    for (std::size_t p = 0; p < static_cast<std::size_t>(replications); ++p) {
      if (c.average[p] > best_value) {
        c.best = static_cast<int>(p);
        best_value = c.average[p];
      }
    }
  }
}

}  // namespace korvan
