// Renumbering a solution to follow the one with one cluster fewer.
#pragma once

#include "engine/core/clustering_tables.h"

namespace korvan {

// The memberships of the k-cluster solution (`current`, bytes MEMBER_BASE + cluster) renumbered
// to follow the (k - 1)-cluster one (`previous`): each cluster takes the number of the previous
// cluster with which it shares most respondents; previous clusters choose in increasing order.
void relabelled_members(const MembershipArea& previous, const MembershipArea& current, int n, int k,
                        MembershipArea& renumbered);

}  // namespace korvan
