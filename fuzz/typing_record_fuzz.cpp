// The typing record "typing.%02d.json" through parse_typing_record: any text is read or refused
// with a TypingRecordError, never anything worse; an accepted record is whole (a coefficient per
// segment and question, a constant and a prior per segment, steps that add one question each, the
// chosen questions first among them, a square confusion matrix), its rule types a respondent to a
// segment, and its workbook's sheets are made without fault.
#include <cmath>
#include <vector>

#include "analysis/typing_tool.h"
#include "formats/engine_limits.h"
#include "formats/typing_record.h"
#include "fuzz/fuzz_support.h"
#include "statistics/typing_rule.h"

using namespace korvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TypingRecord record;
  try {
    record = parse_typing_record(fuzz::as_string(data, size));
  } catch (const TypingRecordError&) {
    return 0;
  }
  const auto k = static_cast<std::size_t>(record.clusters);
  const std::size_t q = record.questions.size();
  FUZZ_CHECK(record.clusters >= 2 && record.clusters <= MAX_CLUSTERS);
  FUZZ_CHECK(q >= 1 && q <= static_cast<std::size_t>(MAX_VARIABLES));
  FUZZ_CHECK(record.coefficients.size() == k && record.constants.size() == k && record.priors.size() == k);
  for (const auto& row : record.coefficients) FUZZ_CHECK(row.size() == q);
  FUZZ_CHECK(record.steps.size() >= q);
  for (std::size_t s = 0; s < record.steps.size(); ++s) {
    FUZZ_CHECK(record.steps[s].questions.size() == s + 1);
    FUZZ_CHECK(record.steps[s].accuracy.segment_accuracy.size() == k);
  }
  for (std::size_t j = 0; j < q; ++j) FUZZ_CHECK(record.steps[q - 1].questions[j] == record.questions[j].name);
  FUZZ_CHECK(record.confusion.size() == k);
  for (const auto& row : record.confusion) FUZZ_CHECK(row.size() == k);
  DiscriminantRule rule;
  rule.coefficients = record.coefficients;
  rule.constants = record.constants;
  rule.priors = record.priors;
  for (std::size_t j = 0; j < q; ++j) rule.questions.push_back(static_cast<int>(j));
  std::vector<double> answers;
  for (const TypingQuestion& question : record.questions) answers.push_back(question.lowest);
  const int segment = rule.classify(answers.data());
  FUZZ_CHECK(segment >= 1 && segment <= record.clusters);
  const std::vector<WorkbookSheet> sheets = typing_workbook_sheets(record, {answers}, 3);
  FUZZ_CHECK(sheets.size() == 6);
  return 0;
}
