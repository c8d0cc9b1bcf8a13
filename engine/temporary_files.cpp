#include "engine/temporary_files.h"

#include "engine/engine_fail.h"
#include "formats/file_names.h"

namespace korvan {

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

void temporary_file_write_error(const std::string& name) {
  engine_fail_boxed(11, 17, {{12, "THERE IS AN ERROR WRITING A TEMPORARY FILE."}, {13, name + "."}});
}

}  // namespace korvan
