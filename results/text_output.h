// Where clustab and clusprof write a file that the user names: the file, replaced whole, or
// standard output for "-".
#pragma once

#include <string>
#include <vector>

namespace korvan {

// Refuses, before writing, a path that is a folder, a FIFO or a device, the same file as one of
// `inputs` (the files the command reads, and its other outputs), or a file of the folder's
// studies other than those in `own` (formats/study_files.h). Throws AnalysisError naming the file
// and the reason when it cannot be written.
void write_text_output(const std::string& path, const std::string& text, const std::vector<std::string>& inputs = {},
                       const std::vector<std::string>& own = {});

}  // namespace korvan
