/*
 * Reads and writes a membership file as raw bytes. n must not exceed MAX_RESPONDENTS, because that
 * is the size of the area.
 */
#include "formats/membership_file.h"

#include <cstdio>

#include "output/owned_file.h"

namespace korvan {

MembershipRead read_membership_file(const std::string& name, int n, int k, MembershipArea& area) {
  // Read only, as the data files.
  const OwnedFile file = open_owned_file(name, "rb");
  if (!file) return MembershipRead::MISSING;
  const auto wanted = static_cast<std::size_t>(n);
  // Only n bytes are read, so extra bytes after them are not noticed.
  const std::size_t got = std::fread(area.data(), 1, wanted, file.get());
  if (got != wanted) return MembershipRead::DAMAGED;
  for (std::size_t i = 0; i < wanted; ++i) {
    // Valid bytes run from MEMBER_BASE to MEMBER_BASE+k inclusive: with k=3 there are four values,
    // where MEMBER_BASE itself is an outlier.
    if (area[i] < MEMBER_BASE || area[i] > MEMBER_BASE + k) return MembershipRead::DAMAGED;
  }
  return MembershipRead::OK;
}

bool write_membership_file(const std::string& name, int n, const MembershipArea& area) {
  OwnedFile file = open_owned_file(name, "wb");
  if (!file) return false;
  const auto wanted = static_cast<std::size_t>(n);
  const bool written = std::fwrite(area.data(), 1, wanted, file.get()) == wanted;
  // Closing is checked too, so a flush that fails when the file is closed also gives false.
  return close_owned_file(file) && written;
}

}  // namespace korvan
