// The memberships a run hands from one step to the next: each replication of the section in
// hand, and each solution of the run by its number of clusters. Bytes are MEMBER_BASE plus the
// cluster (0 an outlier), one per respondent in data-file order, as the membership files hold
// them; the files are written from here, never read back.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/core/clustering_tables.h"

namespace korvan {

class SolutionSet {
 public:
  // Whether the k-cluster solution has been adopted in this run.
  bool has(int k) const { return k >= 0 && k <= MAX_CLUSTERS && areas_[static_cast<std::size_t>(k)] != nullptr; }
  const MembershipArea& of(int k) const { return *areas_[static_cast<std::size_t>(k)]; }
  // The k-cluster solution's area, made when it has none yet.
  MembershipArea& set(int k) {
    auto& area = areas_[static_cast<std::size_t>(k)];
    if (!area) area = std::make_unique<MembershipArea>();
    return *area;
  }
  void clear() {
    for (auto& area : areas_) area.reset();
  }

 private:
  std::array<std::unique_ptr<MembershipArea>, MAX_CLUSTERS + 1> areas_;
};

// The memberships of a section's replications, in replication order.
using ReplicationMembers = std::vector<std::unique_ptr<MembershipArea>>;

}  // namespace korvan
