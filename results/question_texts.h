// The clustering variables' question texts for the outputs that have room for them (the report
// page, the workbook): the survey's variable labels in full, where the run's labels are still
// those that clusprep cut from them. labels.NN keeps the engine's 30 characters, and the engine's
// own reports use it as it stands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/prep_record.h"
#include "formats/run_record.h"

namespace korvan {

// Per variable, its full question text from the preparation's details where the run's label is
// still that text as clusprep cut it (transliterated, cut to LABEL_WIDTH); otherwise, and for
// every variable when the record has no details or details of another number of variables, the
// run's label as it stands. So a label the user edited with cluslab before the batch wins.
std::vector<std::string> question_texts(const std::vector<std::string>& run_labels, const std::optional<PrepRecord>& prep);

// The texts of the record's variables from the run's prep.NN.json in the current folder; a
// missing or damaged record leaves the run's labels as they are.
std::vector<std::string> run_question_texts(const RunRecord& record);

}  // namespace korvan
