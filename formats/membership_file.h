// Membership files: the group file of a replication and the id file of a solution, exactly N
// bytes, each MEMBER_BASE plus the cluster number (0 an outlier) of one respondent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "formats/engine_limits.h"

namespace korvan {

// One byte per respondent: MEMBER_BASE plus the cluster number.
using MembershipArea = std::array<std::uint8_t, MAX_RESPONDENTS>;

enum class MembershipRead { OK, MISSING, DAMAGED };

// Reads the N bytes of the named file into area. DAMAGED when it holds fewer than N bytes or a
// byte that is no cluster of a k-cluster solution, which only a file changed behind the
// engine's back can do; the tables indexed by cluster number are never reached with it.
MembershipRead read_membership_file(const std::string& name, int n, int k, MembershipArea& area);

// Writes the N bytes of area; false when the file cannot be written whole.
bool write_membership_file(const std::string& name, int n, const MembershipArea& area);

}  // namespace korvan
