// The report of a finished run as one self-contained HTML page: its header, the which-k chart and
// table, the segment tree, a profile per solution (snake chart, heat table, sizes), and the
// categorical profiles clusprof last made of the run. Charts are inline SVG; nothing is fetched,
// and the same records give the same bytes.
#pragma once

#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

#include "formats/file_names.h"
#include "formats/profile_record.h"
#include "formats/run_record.h"
#include "formats/validity_record.h"
#include "results/solution_overview.h"

namespace korvan {

struct ReportContents {
  RunRecord record;
  std::optional<ProfileRecord> profile;  // the run's profile.NN.json, when clusprof wrote one
  std::optional<int> first_clusters;     // the solution whose profile comes first
  // When the engine wrote the record (its file's modification time): the date of the run.
  std::optional<std::time_t> recorded;
  // Why the run's profile record is left out (made from another batch), said where it would stand.
  std::string profile_set_aside{};
  // The which-k overview with the clusters' shares of the respondents' weight, when the run was
  // prepared with weights: the page's size bars and shares are then weighted.
  std::optional<SolutionOverview> weighted = std::nullopt;
  // The run's validity.NN.json, when clusvalid wrote one.
  std::optional<ValidityRecord> validity{};
};

class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The page. Throws ReportError when the solution asked to come first is not in the record.
std::string report_page(const ReportContents& contents);

}  // namespace korvan
