// Writes the demo's "control.00" in the current folder through the control file's own writer:
// run 1 clusters the 12 ratings of the demo survey as they stand into 2 to 6 clusters of at least
// 5 % of the respondents (as clusprep makes a new run), run 2 the
// standardized ratings into 3 to 6 clusters of at least 40 respondents each.
#include <cstdio>

#include "formats/control_file.h"
#include "tools/batch_writer.h"

int main() {
  using namespace korvan;
  constexpr int RESPONDENTS = 600;
  constexpr int RATINGS = 12;
  RunTable table{};
  RunControl& raw = table[0];
  raw = default_run(1, "Grocery shoppers: 12 attitudes, 2 to 6 clusters", RESPONDENTS, RATINGS);
  raw.max_clusters = 6;
  raw.min_cluster_size = default_min_cluster_size(RESPONDENTS);
  RunControl& standardized = table[1];
  standardized = default_run(2, "Standardized attitudes, clusters of 40 or more", RESPONDENTS, RATINGS);
  standardized.min_clusters = 3;
  standardized.max_clusters = 6;
  standardized.min_cluster_size = 40;
  const SaveOutcome outcome = save_control_file(table);
  if (!outcome.saved) std::fprintf(stderr, "make_demo_control: cannot save control.00: %s\n", outcome.reason.c_str());
  return outcome.saved ? 0 : 1;
}
