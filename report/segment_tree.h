// The segment tree: the solutions of a run from the smallest to the largest number of clusters as
// rows of nodes, one per cluster (width proportional to its size; the outliers a node of their
// own at the row's end), and between successive solutions bands as wide as the number of
// respondents who moved from a cluster of k to a cluster of k + 1, from the engine's own
// tabulations in the run record.
#pragma once

#include <vector>

#include "formats/run_record.h"
#include "report/chart_frame.h"

namespace korvan {

// A flow under this share of its source node is drawn faint.
inline constexpr double FAINT_FLOW_SHARE = 0.05;

struct TreeLayout {
  ChartBox area;             // the rows are centred across its width, from its top
  double node_height = 20;
  double band_height = 60;   // between one row of nodes and the next
  double node_gap = 8;
};

struct TreeNode {
  int clusters = 0;  // of the row's solution
  int cluster = 0;   // 0 for the outliers
  int size = 0;
  ChartBox box;
};

struct TreeBand {
  int from_clusters = 0;
  int from_cluster = 0;  // 0 the outliers
  int to_cluster = 0;
  int count = 0;
  Point from;            // the left end of its edge on the source node's bottom
  Point to;              // the left end of its edge on the target node's top
  double width = 0.0;
  bool faint = false;
};

struct TreeGeometry {
  double scale = 0.0;  // width of one respondent
  std::vector<std::vector<TreeNode>> rows;
  std::vector<TreeBand> bands;
  double bottom = 0.0;
};

// One respondent is as wide everywhere: the widest row (all its respondents and its gaps) fills
// the area. A node's outgoing bands leave it in the order of their target clusters (the outliers
// last), and enter their target in the order of their source clusters (the outliers last).
TreeGeometry segment_tree_geometry(const RunRecord& record, const TreeLayout& layout);

// Every solution's clusters coloured by lineage, [section][c - 1]: the first solution by number;
// in each next one, of the clusters that a cluster's respondents mostly went to, the one that
// took most of them keeps its colour, and every other cluster (a new branch) takes a colour
// that no cluster of the solution has, one never used before where one is left. A solution
// that does not follow its predecessor (no table between them) starts again by number.
std::vector<SolutionColours> lineage_colours(const RunRecord& record);

void draw_segment_tree(SvgWriter& writer, const RunRecord& record);

}  // namespace korvan
