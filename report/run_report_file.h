// The report page of a run written to its file: read from the run's records under the folder
// lock, replaced whole. clusreport and clustab's table screen both write it through here.
#pragma once

#include <optional>
#include <string>

namespace korvan {

// Writes the page of run `run_number` to `out_path` ("-" for standard output), with the
// solution of `first_clusters` first when given. Throws a std::runtime_error with the reason
// (a batch holding the folder, a missing or damaged record, a path that may not be written),
// having written nothing.
// A run prepared with respondent weights is reported with its clusters' shares of the weight
// unless `unweighted`.
void write_run_report(int run_number, const std::optional<int>& first_clusters, const std::string& out_path,
                      bool unweighted = false);

}  // namespace korvan
