#include "results/question_texts.h"

#include "formats/labels_file.h"
#include "survey/column_labels.h"

namespace korvan {

std::vector<std::string> question_texts(const std::vector<std::string>& run_labels, const std::optional<PrepRecord>& prep) {
  std::vector<std::string> texts = run_labels;
  if (!prep || !prep->details || prep->details->variables.size() != run_labels.size()) return texts;
  for (std::size_t v = 0; v < texts.size(); ++v) {
    const std::string full = full_question_text(prep->details->variables[v].label);
    if (full.empty()) continue;
    std::string run_label = run_labels[v];
    run_label.erase(run_label.find_last_not_of(' ') + 1);
    // The label as clusprep wrote it into labels.NN; anything else is the user's own.
    const std::optional<std::string> cut = label_of_name(full, LABEL_WIDTH);
    if (cut && *cut == run_label) texts[v] = full;
  }
  return texts;
}

std::vector<std::string> run_question_texts(const RunRecord& record) {
  std::optional<PrepRecord> prep;
  try {
    prep = read_prep_record(record.run.run_number);
  } catch (const PrepRecordError&) {
    // The texts are the labels' longer form only: without a readable record the labels serve.
  }
  return question_texts(record.labels, prep);
}

}  // namespace korvan
