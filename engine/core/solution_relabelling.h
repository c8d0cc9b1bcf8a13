// Renumbering a solution to follow the one with one cluster fewer.
#pragma once

#include <array>

#include "engine/core/clustering_tables.h"

namespace korvan {

// The number each cluster of `current` (0 to k) takes under relabelled_members: a respondent of
// cluster c is in cluster new_number[c] after the renumbering; outliers stay 0.
std::array<int, MAX_CLUSTERS + 1> relabelling(const MembershipArea& previous, const MembershipArea& current, int n,
                                              int k);

// The memberships of the k-cluster solution (`current`, bytes MEMBER_BASE + cluster) renumbered
// to follow the (k - 1)-cluster one (`previous`): each cluster takes the number of the previous
// cluster with which it shares most respondents; previous clusters choose in increasing order.
void relabelled_members(const MembershipArea& previous, const MembershipArea& current, int n, int k,
                        MembershipArea& renumbered);

}  // namespace korvan
