// The profile record "profile.%02d.json" through parse_profile_record: any text is read or refused
// with a ProfileRecordError, never anything worse; an accepted record is whole (a figure per
// cluster everywhere, a row of counts per category, the figures of a test exactly when there is
// one), and the report draws its categorical variables without fault.
#include "formats/profile_record.h"
#include "formats/engine_limits.h"
#include "fuzz/fuzz_support.h"
#include "report/category_bars.h"

using namespace korvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ProfileRecord record;
  try {
    record = parse_profile_record(fuzz::as_string(data, size));
  } catch (const ProfileRecordError&) {
    return 0;
  }
  const auto k = static_cast<std::size_t>(record.clusters);
  FUZZ_CHECK(record.clusters >= 2 && record.clusters <= MAX_CLUSTERS);
  FUZZ_CHECK(record.sizes.size() == k);
  for (const ProfileRecordNumeric& variable : record.numeric) FUZZ_CHECK(variable.means.size() == k);
  for (const ProfileRecordCategorical& variable : record.categorical) {
    FUZZ_CHECK(variable.counts.size() == variable.categories.size());
    for (const auto& row : variable.counts) FUZZ_CHECK(row.size() == k);
    const bool tested = variable.df > 0;
    FUZZ_CHECK(variable.residuals.has_value() == tested && variable.chi_square.has_value() == tested);
    if (variable.residuals) {
      FUZZ_CHECK(variable.residuals->size() == variable.categories.size());
      for (const auto& row : *variable.residuals) FUZZ_CHECK(row.size() == k);
    }
    SvgWriter writer;
    draw_category_bars(writer, variable, record.clusters);
    FUZZ_CHECK(writer.depth() == 0);
  }
  return 0;
}
