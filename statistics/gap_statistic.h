// The gap statistic (Tibshirani, Walther and Hastie 2001): how much tighter the data's
// clusters are than those of data without clusters, for k = 1 to a maximum, with the reference
// data drawn uniformly in the box of the data's principal axes.
//
// For each k, log W_k is the logarithm of the within sum of squares of the data clustered into
// k clusters (k = 1: the total sum of squares); each of B reference sets is clustered in the
// same way, and
//   Gap(k) = mean over the sets of log W*_kb - log W_k,
//   s_k = sd_k * sqrt(1 + 1/B), sd_k the standard deviation of the sets' log W*_kb (divisor B);
// the k chosen is the smallest with Gap(k) >= Gap(k + 1) - s_(k+1), or the maximum when none is.
//
// Reference sets: the data are centred on their means and rotated onto their principal axes
// (the right singular vectors of the centred data, from the singular value decomposition of
// their cross-product matrix); a set draws every rotated coordinate uniformly between the
// rotated data's least and greatest on that axis, rotates back and adds the means, and is held
// as 32-bit floats as the data are. A set has as many respondents as the data, at most
// `reference_size`; a smaller set's log W*_kb is raised by log(N / set size), the within sum of
// squares growing with the respondents in proportion.
//
// Random numbers: set b draws from the generator of stream b of the seed (validity_random.h),
// respondent by respondent and axis by axis; the sums of the rotations run in axis order.
// Threads take whole data sets, so the same inputs give the same bits at any thread count.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "statistics/validity_inputs.h"

namespace korvan {

// The data set a clustering callback is asked to cluster: the data themselves, or reference
// set 0 .. B - 1.
inline constexpr int GAP_DATA_SET = -1;

// Clusters `rows` into k clusters (k of 2 or more) and returns a cluster number per respondent,
// OUTLIER_CLUSTER for any it leaves out, who then take no part in W_k. For the data
// (set == GAP_DATA_SET) the caller may return the solutions it already has. Called from up to
// `threads` threads at once, each with its own set; it must give the same clusters for the same
// rows, k and set. An exception it throws ends the gap statistic and is passed on.
using GapClustering = std::function<std::vector<int>(const RespondentRows& rows, int k, int set)>;

struct GapOptions {
  int max_clusters = 10;       // the largest k; k runs from 1
  int reference_sets = 20;     // B
  int reference_size = 5000;   // respondents per reference set at most
  std::uint64_t seed = DEFAULT_VALIDITY_SEED;
  int threads = 1;             // any number gives the same bits
};

struct GapRow {
  int k = 0;
  double log_w = 0.0;           // of the data
  double reference_log_w = 0.0;  // mean over the reference sets
  double gap = 0.0;
  double sd = 0.0;
  double standard_error = 0.0;   // s_k
};

struct GapRecord {
  int reference_sets = 0;
  int reference_size = 0;     // respondents in each reference set
  bool reference_sampled = false;  // the sets are smaller than the data
  std::uint64_t seed = 0;
  std::vector<GapRow> rows;   // k = 1 .. max_clusters
  int chosen_k = 0;           // by the one-standard-error rule
};

// Throws ValidityError when the options or the data do not allow the statistic (a maximum
// below 1 or above the respondents of the data or of a reference set, fewer than two reference
// sets, data of no spread), when the callback returns the wrong number of cluster numbers, or
// when a clustering leaves no spread within its clusters (log W undefined).
GapRecord gap_statistic(const RespondentRows& data, const GapClustering& clustering, const GapOptions& options);

// The one-standard-error rule on rows of k = 1 .. K (reads gap and standard_error only).
int gap_chosen_k(const std::vector<GapRow>& rows);

// The box of the data's principal axes, from which reference sets are drawn.
struct PrincipalAxesBox {
  int variables = 0;
  int respondents = 0;             // of the data
  std::vector<double> means;       // per variable
  std::vector<double> axes;        // axis a's direction at a * variables .. (a + 1) * variables - 1
  std::vector<double> lowest;      // per axis, of the rotated data
  std::vector<double> highest;
};

PrincipalAxesBox principal_axes_box(const RespondentRows& data, int threads = 1);

// Reference set `set` of `size` respondents, packed rows of 32-bit floats.
std::vector<float> draw_reference_set(const PrincipalAxesBox& box, int size, std::uint64_t seed, int set);

}  // namespace korvan
