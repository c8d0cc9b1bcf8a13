#include "analysis/solutions_csv.h"

#include "results/text_output.h"
#include "formats/control_file.h"
#include "formats/file_names.h"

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
  // Never over the files the solutions were read from.
  write_text_output(path, solutions_csv(solutions),
                    {respid_file_name(solutions.run_number), CONTROL_FILE_NAME, data_file_name(solutions.run_number)});
}

}  // namespace korvan
