/*
 * Reads and writes membership files, which hold one byte per respondent for n respondents, each
 * byte a cluster code offset by MEMBER_BASE. read_membership_file tells a file that cannot be
 * opened (MISSING) apart from one that is short or holds an out-of-range byte (DAMAGED).
 * read_group_file and read_id_file turn those outcomes into engine failures with their own
 * messages. The three temporary-file error functions share one boxed layout, with the message on
 * row 12.
 */
#include "engine/membership_file.h"

#include <cstdio>

#include "control/owned_file.h"
#include "engine/engine_fail.h"
#include "engine/file_names.h"

namespace korvan {

MembershipRead read_membership_file(const std::string& name, int n, int k, MembershipArea& area) {
  // Read only, as the data files.
  const OwnedFile file = open_owned_file(name, "rb");
  if (!file) return MembershipRead::MISSING;
  const auto wanted = static_cast<std::size_t>(n);
  // The area must hold at least n bytes; a file longer than n bytes is accepted, and its extra
  // bytes are never read.
  const std::size_t got = std::fread(area.data(), 1, wanted, file.get());
  if (got != wanted) return MembershipRead::DAMAGED;
  for (std::size_t i = 0; i < wanted; ++i) {
    // The range is inclusive, so with k = 4 the bytes MEMBER_BASE to MEMBER_BASE + 4 (codes 0 to
    // 4) pass and MEMBER_BASE + 5 is damage.
    if (area[i] < MEMBER_BASE || area[i] > MEMBER_BASE + k) return MembershipRead::DAMAGED;
  }
  return MembershipRead::OK;
}

bool write_membership_file(const std::string& name, int n, const MembershipArea& area) {
  OwnedFile file = open_owned_file(name, "wb");
  if (!file) return false;
  const auto wanted = static_cast<std::size_t>(n);
  const bool written = std::fwrite(area.data(), 1, wanted, file.get()) == wanted;
  // Closing comes first in the expression, so the file is closed even when the write fell short; a
  // failed close also counts as a failed write.
  return close_owned_file(file) && written;
}

void read_group_file(int replication_number, int n, int k, MembershipArea& area) {
  switch (read_membership_file(group_file_name(replication_number), n, k, area)) {
    case MembershipRead::OK:
      return;
    case MembershipRead::MISSING:
      engine_fail_plain("NO GROUP FILE IS AVAILABLE.");
    case MembershipRead::DAMAGED:
      temporary_group_file_error();
  }
}

// Unlike read_group_file, this takes k before n. The file name depends on k alone, and the caller
// supplies the message used when the file is missing.
void read_id_file(int k, int n, MembershipArea& area, const char* missing_message) {
  switch (read_membership_file(id_file_name(k), n, k, area)) {
    case MembershipRead::OK:
      return;
    case MembershipRead::MISSING:
      engine_fail_plain(missing_message);
    case MembershipRead::DAMAGED:
      temporary_id_file_error();
  }
}

void temporary_id_file_error() {
  engine_fail_boxed(11, 17, {{12, "THERE IS AN ERROR READING A TEMPORARY ID FILE."}});
}

void temporary_group_file_error() {
  engine_fail_boxed(11, 17, {{12, "THERE IS AN ERROR READING A TEMPORARY GROUP FILE."}});
}

// The file name, with a full stop after it, goes on row 13 below the message.
void temporary_file_write_error(const std::string& name) {
  engine_fail_boxed(11, 17, {{12, "THERE IS AN ERROR WRITING A TEMPORARY FILE."}, {13, name + "."}});
}

}  // namespace korvan
