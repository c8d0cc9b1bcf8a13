// The engine's temporary files, the group file of each replication and the id file of each
// solution: written from the memberships the run holds, never read back; a file that cannot be
// written whole ends the program on its screen.
#pragma once

#include <string>

#include "formats/membership_file.h"

namespace korvan {

// The boxed screen of a temporary file that cannot be written whole.
[[noreturn]] void temporary_file_write_error(const std::string& name);

}  // namespace korvan
