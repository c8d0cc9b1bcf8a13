// The engine's temporary files, the group file of each replication and the id file of each
// solution, read whole or ended on their error screens.
#pragma once

#include <string>

#include "formats/membership_file.h"

namespace korvan {

// Reads group file "group%02d" of the replication (1-based) into area, or ends the program on
// its screen: "NO GROUP FILE IS AVAILABLE." when missing, the boxed screen when damaged.
void read_group_file(int replication_number, int n, int k, MembershipArea& area);
// Reads id file "id%02d" of a k-cluster solution into area, or ends the program: the plain
// screen with `missing_message` when missing, the boxed screen when damaged.
void read_id_file(int k, int n, MembershipArea& area, const char* missing_message);

// The boxed screens of a damaged or unwritable temporary file.
[[noreturn]] void temporary_id_file_error();
[[noreturn]] void temporary_group_file_error();
[[noreturn]] void temporary_file_write_error(const std::string& name);

}  // namespace korvan
