// The scoring bundle through parse_scoring_bundle: any text is read or refused with a
// ScoringBundleError, never anything worse; an accepted bundle is whole (a centre row per segment,
// a value per variable in each, segments numbered in order, a typing rule with a row of
// coefficients per segment and one per question), and its text reads back to the same text.
#include "formats/scoring_bundle.h"
#include "fuzz/fuzz_support.h"

using namespace korvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScoringBundle bundle;
  try {
    bundle = parse_scoring_bundle(fuzz::as_string(data, size));
  } catch (const ScoringBundleError&) {
    return 0;
  }
  FUZZ_CHECK(bundle.centres.size() == static_cast<std::size_t>(bundle.clusters));
  for (const auto& centre : bundle.centres) FUZZ_CHECK(centre.size() == bundle.preparation.variables.size());
  for (std::size_t s = 0; s < bundle.segments.size(); ++s) FUZZ_CHECK(bundle.segments[s].number == static_cast<int>(s) + 1);
  if (bundle.typing) {
    FUZZ_CHECK(bundle.typing->constants.size() == static_cast<std::size_t>(bundle.clusters));
    FUZZ_CHECK(bundle.typing->coefficients.size() == static_cast<std::size_t>(bundle.clusters));
    for (const auto& row : bundle.typing->coefficients) FUZZ_CHECK(row.size() == bundle.typing->columns.size());
  }
  const std::string text = scoring_bundle_text(bundle);
  const ScoringBundle again = parse_scoring_bundle(text);
  FUZZ_CHECK(scoring_bundle_text(again) == text);
  return 0;
}
