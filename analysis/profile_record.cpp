/*
 * Serialises a profile as a JSON record named profile.NN.json and writes it over any file of that
 * name. profile_record_text builds an ordered JSON object, so the keys appear in the order written
 * here: format and version, run, clusters, survey, the join's counts, sizes, the overall F, and
 * then the numeric and categorical variables.
 */
#include "analysis/profile_record.h"

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "analysis/analysis_error.h"
#include "console/text_format.h"
#include "control/control_file.h"

namespace korvan {

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

// Two digits at least: run 7 gives profile.07.json.
std::string profile_record_file_name(int run_number) { return string_printf("profile.%02d.json", run_number); }

std::string profile_record_text(const ClusterProfile& profile) {
  const auto k = static_cast<std::size_t>(profile.clusters);
  Json numeric = Json::array();
  for (int v = 0; v < profile.variable_count(); ++v) {
    const auto at = static_cast<std::size_t>(v);
    const NumericTest& test = profile.numeric_tests[at];
    Json means = Json::array();
    // stats.means is indexed [cluster][variable]; a NaN mean is written as null, as nlohmann's
    // dump writes every non-finite number.
    for (std::size_t c = 0; c < k; ++c) means.push_back(profile.stats.means[c][at]);
    numeric.push_back(Json{{"name", profile.names[at]},
                           {"label", profile.labels[at]},
                           {"means", means},
                           {"grand_mean", profile.stats.grand_means[at]},
                           {"f_ratio", test.f_ratio},
                           {"df1", test.df1},
                           {"df2", test.df2},
                           {"p_value", test.p_value},
                           {"with_value", test.with_value},
                           {"missing", test.missing}});
  }
  Json categorical = Json::array();
  for (const CategoricalProfile& variable : profile.categorical) {
    // An untested variable gets null residuals, chi_square and p_value, but keeps its df and
    // counts.
    const bool tested = variable.test.degrees_of_freedom > 0;
    categorical.push_back(Json{{"name", variable.name},
                               {"label", variable.label},
                               {"categories", variable.categories},
                               {"counts", variable.counts},
                               {"residuals", tested ? Json(variable.test.residuals) : Json(nullptr)},
                               {"chi_square", tested ? Json(variable.test.statistic) : Json(nullptr)},
                               {"df", variable.test.degrees_of_freedom},
                               {"p_value", tested ? Json(variable.test.p_value) : Json(nullptr)},
                               {"missing", variable.missing}});
  }
  // Only the first `clusters` entries of stats.sizes go into the record.
  std::vector<int> sizes(profile.stats.sizes.begin(), profile.stats.sizes.begin() + profile.clusters);
  const Json json{{"format", "korvan profile record"},
                  {"version", PROFILE_RECORD_VERSION},
                  {"run", profile.run_number},
                  {"clusters", profile.clusters},
                  {"survey", profile.csv_path},
                  {"join",
                   Json{{"respondents", profile.respondents},
                        {"profiled", profile.counts.profiled},
                        {"outliers", profile.counts.outliers},
                        {"without_row", profile.counts.without_row},
                        {"with_missing_value", profile.counts.missing},
                        {"rows_not_in_run", profile.counts.rows_not_in_run}}},
                  {"sizes", sizes},
                  {"overall_f", profile.stats.overall_f},
                  {"numeric", numeric},
                  {"categorical", categorical}};
  // Indented by one space, with non-ASCII text kept as UTF-8; invalid UTF-8 is replaced rather
  // than making dump throw. The record ends with a newline.
  return json.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

void write_profile_record(const ClusterProfile& profile) {
  const std::string name = profile_record_file_name(profile.run_number);
  if (!replace_file_contents(name, profile_record_text(profile), WhenNoTemporaryFile::REFUSE)) {
    // The message gives errno's text as replace_file_contents left it.
    throw AnalysisError("Cannot write \"" + name + "\": " + std::strerror(errno) + ".");
  }
}

}  // namespace korvan
