// The prep record "prep.%02d.json" through parse_prep_record: any text is read or refused with a
// PrepRecordError, never anything worse; an accepted record is in range (a run from 1 to MAX_RUNS,
// an absolute path, a size from 0, nanoseconds within a second; the details of version 2, where
// there, with one to MAX_VARIABLES variables at positions from 1 and positive deviations and
// weights), and its text prep_record_text reads back to the same text.
#include "formats/engine_limits.h"
#include "formats/prep_record.h"
#include "formats/run_control.h"
#include "fuzz/fuzz_support.h"

using namespace korvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PrepRecord record;
  try {
    record = parse_prep_record(fuzz::as_string(data, size));
  } catch (const PrepRecordError&) {
    return 0;
  }
  FUZZ_CHECK(record.run_number >= 1 && record.run_number <= MAX_RUNS);
  FUZZ_CHECK(!record.survey.path.empty() && record.survey.path.front() == '/');
  FUZZ_CHECK(record.survey.size >= 0);
  FUZZ_CHECK(record.survey.modified_nanoseconds >= 0 && record.survey.modified_nanoseconds < 1'000'000'000);
  if (record.details) {
    FUZZ_CHECK(!record.details->variables.empty() && record.details->variables.size() <= MAX_VARIABLES);
    FUZZ_CHECK(record.details->respondent_position >= 1);
    for (const PrepVariable& variable : record.details->variables) {
      FUZZ_CHECK(variable.position >= 1);
      FUZZ_CHECK(!variable.deviation || *variable.deviation > 0.0);
      FUZZ_CHECK(!variable.weight || *variable.weight > 0.0);
    }
  }
  const std::string text = prep_record_text(record);
  const PrepRecord again = parse_prep_record(text);
  FUZZ_CHECK(prep_record_text(again) == text);
  return 0;
}
