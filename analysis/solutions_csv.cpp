#include "analysis/solutions_csv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "analysis/analysis_error.h"
#include "control/control_file.h"
#include "engine/file_names.h"

namespace korvan {

std::string solutions_csv(const RunSolutions& solutions) {
  // Only numbers and the fixed header names: no cell needs quoting.
  std::string text = "respondent";
  for (int s = 0; s < solutions.solution_count(); ++s) text += ",k" + std::to_string(solutions.clusters_of(s));
  text += "\r\n";
  for (int i = 0; i < solutions.respondent_count(); ++i) {
    text += std::to_string(solutions.respondents[static_cast<std::size_t>(i)]);
    for (const auto& column : solutions.clusters) text += "," + std::to_string(column[static_cast<std::size_t>(i)]);
    text += "\r\n";
  }
  return text;
}

void export_solutions_csv(const RunSolutions& solutions, const std::string& path) {
  const std::string text = solutions_csv(solutions);
  if (path == "-") {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!written) throw AnalysisError(std::string("Cannot write to standard output: ") + std::strerror(errno) + ".");
    return;
  }
  // Never over the files the solutions were read from.
  const std::string refusal = output_path_refusal(
      path, {respid_file_name(solutions.run_number), CONTROL_FILE_NAME, data_file_name(solutions.run_number)});
  if (!refusal.empty()) throw AnalysisError("Cannot write \"" + path + "\": " + refusal + ".");
  if (!replace_file_contents(path, text)) throw AnalysisError("Cannot write \"" + path + "\": " + std::strerror(errno) + ".");
}

}  // namespace korvan
