/*
 * Builds the boxed error screen naming a temporary file that could not be written whole.
 */
#include "engine/temporary_files.h"

#include "engine/engine_fail.h"

namespace korvan {

void temporary_file_write_error(const std::string& name) {
  engine_fail_boxed(11, 17, {{12, "THERE IS AN ERROR WRITING A TEMPORARY FILE."}, {13, name + "."}});
}

}  // namespace korvan
