// The report page of a run written to its file: read from the run's records under the folder
// lock, replaced whole. clusreport and clustab's table screen both write it through here.
#pragma once

#include <optional>
#include <string>

#include "formats/batch_digest.h"
#include "formats/profile_record.h"

namespace korvan {

// Writes the page of run `run_number` to `out_path` ("-" for standard output), with the
// solution of `first_clusters` first when given. Throws a std::runtime_error with the reason
// (a batch holding the folder, a missing or damaged record, a path that may not be written),
// having written nothing. Returns why the run's profile was left out of the page (it was made
// from another batch than the run's files in the folder), or nothing. A run prepared with
// respondent weights is reported with its clusters' shares of the weight unless `unweighted`.
std::string write_run_report(int run_number, const std::optional<int>& first_clusters, const std::string& out_path,
                             bool unweighted = false);

// Why `profile` may not go into a report of the run whose files are of `batch` ("The profile of
// run 1 was made before the last batch: profile again."), or nothing when it is of that batch.
std::string profile_batch_refusal(const ProfileRecord& profile, const std::optional<RunBatch>& batch);

}  // namespace korvan
