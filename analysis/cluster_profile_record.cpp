/*
 * Copies a finished cluster profile into the record form that profile.NN.json keeps, turns that
 * record into JSON text, and writes it over the run's record file. profile_record_of is the one
 * place the profile's figures are picked out. Both profile_record_text and write_profile_record
 * pass through it, so the written file and the text agree.
 */
#include "analysis/cluster_profile_record.h"

#include <cerrno>
#include <cstring>

#include "results/analysis_error.h"
#include "output/file_replacement.h"

namespace korvan {

ProfileRecord profile_record_of(const ClusterProfile& profile) {
  // k bounds the per-cluster figures: only the first k entries of the statistics' sizes and means
  // are copied.
  const auto k = static_cast<std::size_t>(profile.clusters);
  ProfileRecord record;
  record.run_number = profile.run_number;
  record.clusters = profile.clusters;
  record.survey = profile.csv_path;
  record.respondents = profile.respondents;
  record.join = profile.counts;
  record.sizes.assign(profile.stats.sizes.begin(), profile.stats.sizes.begin() + profile.clusters);
  record.overall_f = profile.stats.overall_f;
  record.batch = profile.batch;
  for (int v = 0; v < profile.variable_count(); ++v) {
    const auto at = static_cast<std::size_t>(v);
    const NumericTest& test = profile.numeric_tests[at];
    ProfileRecordNumeric numeric;
    numeric.name = profile.names[at];
    numeric.label = profile.full_label(v);
    // One mean per cluster for this variable; the means are indexed by cluster first and variable
    // second.
    for (std::size_t c = 0; c < k; ++c) numeric.means.push_back(profile.stats.means[c][at]);
    numeric.n = test.cluster_with_value;
    numeric.grand_mean = profile.stats.grand_means[at];
    numeric.f_ratio = test.f_ratio;
    numeric.df1 = test.df1;
    numeric.df2 = test.df2;
    numeric.p_value = test.p_value;
    numeric.with_value = test.with_value;
    numeric.missing = test.missing;
    record.numeric.push_back(std::move(numeric));
  }
  for (const CategoricalProfile& variable : profile.categorical) {
    ProfileRecordCategorical categorical;
    categorical.name = variable.name;
    categorical.label = variable.label_in_full();
    categorical.categories = variable.categories;
    categorical.counts = variable.counts;
    categorical.df = variable.test.degrees_of_freedom;
    // With no degrees of freedom no test was made, so residuals, statistic and p-value keep the
    // record's defaults; the cell counts and expected-cell figures below are copied either way.
    if (variable.test.degrees_of_freedom > 0) {
      categorical.residuals = variable.test.residuals;
      categorical.chi_square = variable.test.statistic;
      categorical.p_value = variable.test.p_value;
    }
    categorical.missing = variable.missing;
    categorical.cells = variable.test.cells;
    categorical.small_expected_cells = variable.test.small_expected_cells;
    categorical.minimum_expected = variable.test.minimum_expected;
    record.categorical.push_back(std::move(categorical));
  }
  // The weighted figures appear only for a weighted profile; their lists follow the order of
  // numeric_tests and of categorical, one entry each.
  if (profile.weighting) {
    ProfileRecordWeighting weighting;
    weighting.column = profile.weighting->column;
    weighting.sizes = profile.weighting->cluster_weight;
    weighting.total = profile.weighting->total_weight;
    weighting.effective_sample_size = profile.weighting->effective_sample_size;
    for (const NumericTest& test : profile.numeric_tests) weighting.numeric_n.push_back(test.cluster_weight);
    for (const CategoricalProfile& variable : profile.categorical) {
      weighting.categorical_counts.push_back(variable.weighted_counts);
      const RaoScottTest& test = variable.rao_scott;
      weighting.rao_scott.push_back({test.f, test.df1, test.df2, test.p_value});
    }
    record.weighting = std::move(weighting);
  }
  return record;
}

std::string profile_record_text(const ClusterProfile& profile) { return profile_record_text(profile_record_of(profile)); }

void write_profile_record(const ClusterProfile& profile) {
  const std::string name = profile_record_file_name(profile.run_number);
  // errno is read straight after the failed replacement, so the message gives the system's reason.
  if (!replace_file_contents(name, profile_record_text(profile))) {
    throw AnalysisError("Cannot write \"" + name + "\": " + std::strerror(errno) + ".");
  }
}

}  // namespace korvan
