/*
 * Renumbers the k-cluster solution to follow the one with k - 1 clusters. It counts the
 * respondents each pair of clusters shares, lets each previous cluster in turn take the remaining
 * current cluster it overlaps most, and applies the resulting permutation to every membership
 * byte. Outliers keep 0.
 */
#include "engine/core/solution_relabelling.h"

#include <utility>

namespace korvan {

namespace {

using CountTable = std::array<std::array<std::int16_t, MAX_CLUSTERS + 1>, MAX_CLUSTERS + 1>;

}  // namespace

std::array<int, MAX_CLUSTERS + 1> relabelling(const MembershipArea& previous, const MembershipArea& current, int n,
                                              int k) {
  CountTable overlap{};
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    ++overlap[previous[i] - MEMBER_BASE][current[i] - MEMBER_BASE];
  }
  std::array<int, MAX_CLUSTERS + 1> position{};
  for (int j = 0; j <= k; ++j) position[static_cast<std::size_t>(j)] = j;
  for (int i = 1; i <= k - 1; ++i) {
    // Previous cluster i claims its best partner among the columns not yet taken; a tie goes
    // to the later column, and a row without overlap takes the last.
    const auto row = static_cast<std::size_t>(i);
    int best = i;
    std::int16_t best_overlap = 0;
    for (int j = i; j <= k; ++j) {
      if (overlap[row][static_cast<std::size_t>(j)] >= best_overlap) {
        best_overlap = overlap[row][static_cast<std::size_t>(j)];
        best = j;
      }
    }
    if (best != i) {
      // Swapping whole columns keeps the untaken current clusters in columns i + 1 to k, and
      // position records which current cluster now sits in each column.
      for (int r = 0; r <= k - 1; ++r) std::swap(overlap[static_cast<std::size_t>(r)][row], overlap[static_cast<std::size_t>(r)][static_cast<std::size_t>(best)]);
      std::swap(position[row], position[static_cast<std::size_t>(best)]);
    }
  }
  std::array<int, MAX_CLUSTERS + 1> new_number{};
  // This inverts position: if current cluster 3 ended in column 1, new_number[3] = 1. The cluster
  // left in column k, claimed by no previous cluster, becomes k.
  for (int j = 0; j <= k; ++j) new_number[static_cast<std::size_t>(position[static_cast<std::size_t>(j)])] = j;
  return new_number;
}

void relabelled_members(const MembershipArea& previous, const MembershipArea& current, int n, int k,
                        MembershipArea& renumbered) {
  const std::array<int, MAX_CLUSTERS + 1> new_number = relabelling(previous, current, n, k);
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    renumbered[i] = static_cast<std::uint8_t>(new_number[current[i] - MEMBER_BASE] + MEMBER_BASE);
  }
}

}  // namespace korvan
