// Where clustab and clusprof write a file that the user names: the file, replaced whole, or
// standard output for "-".
#pragma once

#include <string>

namespace korvan {

// Throws AnalysisError naming the file and the reason when it cannot be written.
void write_text_output(const std::string& path, const std::string& text);

}  // namespace korvan
