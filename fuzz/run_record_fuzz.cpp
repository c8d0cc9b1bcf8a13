// The run record "solutions.%02d.json" through parse_run_record: any text is read or refused with
// a RunRecordError, never anything worse; an accepted record is whole (a label per variable, a
// table per solution of the right size), and its text is read again to the same text.
#include "formats/engine_limits.h"
#include "formats/run_record.h"
#include "fuzz/fuzz_support.h"

using namespace korvan;

namespace {

void check_whole(const RunRecord& record) {
  const auto variables = static_cast<std::size_t>(record.run.variables);
  FUZZ_CHECK(record.labels.size() == variables);
  int previous = 0;
  for (const SectionFigures& section : record.sections) {
    const auto k = static_cast<std::size_t>(section.clusters);
    FUZZ_CHECK(section.clusters > previous && section.clusters <= MAX_CLUSTERS);
    FUZZ_CHECK(section.chosen >= 1 && static_cast<std::size_t>(section.chosen) <= section.replications.size());
    FUZZ_CHECK(section.agreement.size() == section.replications.size());
    FUZZ_CHECK(section.sizes.size() == k && section.means.size() == k);
    for (const auto& row : section.means) FUZZ_CHECK(row.size() == variables);
    FUZZ_CHECK(section.grand_means.size() == variables && section.f_ratios.size() == variables);
    for (const auto& row : section.previous_table) FUZZ_CHECK(row.size() == k + 1);
    FUZZ_CHECK(section.adjusted_rand.empty() || section.adjusted_rand.size() == section.replications.size());
    for (const auto& row : section.adjusted_rand) FUZZ_CHECK(row.size() == section.replications.size());
    FUZZ_CHECK(!section.best_replication ||
               static_cast<std::size_t>(*section.best_replication) <= section.replications.size());
    previous = section.clusters;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunRecord record;
  try {
    record = parse_run_record(fuzz::as_string(data, size));
  } catch (const RunRecordError&) {
    return 0;
  }
  check_whole(record);
  const std::string text = run_record_text(record);
  RunRecord again;
  try {
    again = parse_run_record(text);
  } catch (const RunRecordError& error) {
    std::fprintf(stderr, "an accepted record's text is refused: %s\n", error.what());
    std::abort();
  }
  FUZZ_CHECK(run_record_text(again) == text);
  return 0;
}
