// The profile of a solution on the screen (with its review loop) and in the main report: the
// means or deviations table with the F ratios, and per cluster its variables sorted by
// deviation. Shared by the engine and the companion that profiles other variables.
#pragma once

#include <string>

#include "engine/core/profile_statistics.h"
#include "formats/labels_file.h"
#include "engine/report_file.h"

namespace korvan {

// What the profile's screens and tables read besides the statistics.
struct ProfileLayout {
  int variables = 0;
  int outliers = 0;                // of the solution; the report names them when there are any
  bool pause_each_screen = false;  // wait for a key at every screen
  int lines_per_page = 0;          // of the report
};

// The report the tables are written to, and its pages.
struct ProfileReport {
  ReportFile& clusout;
  ReportPager& pager;
};

// The table's heading row and its row of cluster sizes with the overall F ratio.
std::string profile_header_row(int k);
std::string profile_size_row(int k, const ProfileStatistics& stats);

// The means or deviations table (`values`, one of stats' two) with the F ratios.
void show_profile_table(const ProfileLayout& layout, int k, const ProfileStatistics& stats,
                        const ClusterColumns& values, const LabelTable& labels);
void write_profile_table(const ProfileLayout& layout, const ProfileReport& pages, int k, const ProfileStatistics& stats,
                         const ClusterColumns& values, const LabelTable& labels);

// One screen per cluster of its most positive and most negative deviations. Returns 0 to go
// on, -1 when the user asks to review the solution again, -2 when End was pressed.
int show_sorted_variables(const ProfileLayout& layout, int k, const ProfileStatistics& stats,
                          const LabelTable& labels);
// Per cluster, on a page of its own, every variable sorted by deviation with the cluster's mean,
// and the clusters that lie further out in the same direction.
void write_sorted_variables(const ProfileLayout& layout, const ProfileReport& pages, int k, const ProfileStatistics& stats,
                            const LabelTable& labels);

}  // namespace korvan
