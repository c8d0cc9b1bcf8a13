// The validity record "validity.%02d.json" through parse_validity_record: any text is read or
// refused with a ValidityRecordError, never anything worse; an accepted record is whole (gap rows
// k = 1, 2, ..., rising solutions, the gap's choice among its rows), and its text is read again to
// the same text.
#include "formats/engine_limits.h"
#include "formats/validity_record.h"
#include "fuzz/fuzz_support.h"

using namespace korvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ValidityRecord record;
  try {
    record = parse_validity_record(fuzz::as_string(data, size));
  } catch (const ValidityRecordError&) {
    return 0;
  }
  for (std::size_t r = 0; r < record.gap.size(); ++r) FUZZ_CHECK(record.gap[r].k == static_cast<int>(r) + 1);
  FUZZ_CHECK(record.gap_k >= 1 && (record.gap.empty() || record.gap_k <= static_cast<int>(record.gap.size())));
  int previous = 1;
  for (const ValiditySolutionFigures& solution : record.solutions) {
    FUZZ_CHECK(solution.clusters > previous && solution.clusters <= MAX_CLUSTERS);
    previous = solution.clusters;
  }
  const std::string text = validity_record_text(record);
  ValidityRecord again;
  try {
    again = parse_validity_record(text);
  } catch (const ValidityRecordError& error) {
    std::fprintf(stderr, "an accepted record's text is refused: %s\n", error.what());
    std::abort();
  }
  FUZZ_CHECK(validity_record_text(again) == text);
  return 0;
}
