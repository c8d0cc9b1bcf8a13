/*
 * Sends a command's text to standard output for "-", or else, once study_output_refusal raises no
 * objection, replaces the named file's contents whole; each failure becomes an AnalysisError
 * naming the destination and its reason.
 */
#include "results/text_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "results/analysis_error.h"
#include "formats/study_files.h"
#include "output/file_replacement.h"

namespace korvan {

void write_text_output(const std::string& path, const std::string& text, const std::vector<std::string>& inputs,
                       const std::vector<std::string>& own) {
  if (path == "-") {
    // A short write and a failed flush both count as failure.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!written) throw AnalysisError(std::string("Cannot write to standard output: ") + std::strerror(errno) + ".");
    return;
  }
  const std::string refusal = study_output_refusal(path, inputs, own);
  if (!refusal.empty()) throw AnalysisError("Cannot write \"" + path + "\": " + refusal + ".");
  if (!replace_file_contents(path, text)) throw AnalysisError("Cannot write \"" + path + "\": " + std::strerror(errno) + ".");
}

}  // namespace korvan
