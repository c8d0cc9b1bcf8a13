// What the programs that make batches (the demo generators, the fixture tools, the tests) need
// beyond the file formats, whose writers live with their readers: the values of a new run and a
// plain whole-file write.
#pragma once

#include <string>

#include "formats/run_control.h"

namespace korvan {

bool write_file(const std::string& path, const std::string& bytes);

// The values of a new run as the control values editor proposes them.
RunControl default_run(int run_number, const std::string& title, int respondents, int variables);

}  // namespace korvan
