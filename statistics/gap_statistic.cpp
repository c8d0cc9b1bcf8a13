/*
 * Computes the gap statistic in three steps. principal_axes_box finds the data's means, the cross
 * products of the centred data, their principal axes by singular value decomposition, and the
 * range of the rotated data on each axis. draw_reference_set fills that box uniformly and rotates
 * each point back into the variables. gap_statistic clusters the data and every reference set for
 * k = 1 to the maximum, keeps log W for each, and then reduces them per k to the gap, its standard
 * error and the chosen k. Parallel parts write only to disjoint slices of shared buffers, so
 * results do not depend on how parts are scheduled.
 */
#include "statistics/gap_statistic.h"

#include <Eigen/Dense>
#include <Eigen/SVD>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "statistics/cluster_validity.h"
#include "statistics/validity_random.h"
#include "statistics/validity_threads.h"

namespace korvan {
namespace {

// Rows of the cross-product matrix per part of the work shared among threads.
constexpr int CROSS_PRODUCT_ROWS_PER_PART = 16;
// Respondents per part when the data are rotated onto their axes.
constexpr int RESPONDENTS_PER_PART = 512;

// Widens each 32-bit value to double before subtracting its mean; `centred` must already hold one
// entry per variable.
void centre(const float* values, const std::vector<double>& means, std::vector<double>& centred) {
  for (std::size_t v = 0; v < means.size(); ++v) centred[v] = static_cast<double>(values[v]) - means[v];
}

// sums[i] += factor * terms[i] for i in [from, to): each sum gains one term, so the sums may be
// worked several at a time without changing a bit.
void add_multiple(double* __restrict sums, const double* __restrict terms, double factor, std::size_t from,
                  std::size_t to) {
  for (std::size_t i = from; i < to; ++i) sums[i] += factor * terms[i];
}

}  // namespace

PrincipalAxesBox principal_axes_box(const RespondentRows& data, int threads) {
  detail::check_rows(data, "principal axes");
  // The means divide by the respondent count, so an empty data set is refused here.
  if (data.respondents < 1) throw ValidityError("principal axes: no respondents");
  if (threads < 1) throw ValidityError("principal axes: fewer than one thread");
  const auto variables = static_cast<std::size_t>(data.variables);
  PrincipalAxesBox box;
  box.variables = data.variables;
  box.respondents = data.respondents;
  box.means.assign(variables, 0.0);
  for (int n = 0; n < data.respondents; ++n) {
    const float* values = data.row(n);
    for (std::size_t v = 0; v < variables; ++v) box.means[v] += static_cast<double>(values[v]);
  }
  for (double& mean : box.means) mean /= data.respondents;

  // The cross products of the centred data (the upper triangle), each entry summed in respondent
  // order by one part.
  std::vector<double> cross(variables * variables, 0.0);
  // Rounds up to whole parts: 40 variables give 3 parts of 16, 16 and 8 rows.
  const int cross_parts = (data.variables + CROSS_PRODUCT_ROWS_PER_PART - 1) / CROSS_PRODUCT_ROWS_PER_PART;
  detail::run_validity_parts(cross_parts, threads, [&](int part) {
    const std::size_t first = static_cast<std::size_t>(part) * CROSS_PRODUCT_ROWS_PER_PART;
    const std::size_t end = std::min(variables, first + CROSS_PRODUCT_ROWS_PER_PART);
    std::vector<double> centred(variables);
    for (int n = 0; n < data.respondents; ++n) {
      centre(data.row(n), box.means, centred);
      // A part owns rows first..end of `cross` and adds to each row only from its diagonal onward,
      // so no two parts write the same entry. Every part recentres every respondent for itself
      // rather than sharing centred rows.
      for (std::size_t a = first; a < end; ++a) add_multiple(cross.data() + a * variables, centred.data(), centred[a], a, variables);
    }
  });
  // The lower triangle is the upper one's mirror image.
  for (std::size_t a = 0; a < variables; ++a) {
    // Copies the upper entry into the lower one, so the full symmetric matrix reaches the
    // decomposition.
    for (std::size_t b = 0; b < a; ++b) cross[a * variables + b] = cross[b * variables + a];
  }

  const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> cross_matrix(
      cross.data(), data.variables, data.variables);
  // Copies the row-major map into Eigen's default column-major matrix for BDCSVD. Since cross is
  // the centred data's own cross-product matrix, its right singular vectors are the principal
  // axes, in order of decreasing singular value.
  const Eigen::MatrixXd square = cross_matrix;
  const Eigen::BDCSVD<Eigen::MatrixXd> decomposition(square, Eigen::ComputeThinV);
  const Eigen::MatrixXd& directions = decomposition.matrixV();  // axis a in column a
  // by_variable[v * variables + a]: variable v's part of axis a, for the rotation's inner loop.
  std::vector<double> by_variable(variables * variables);
  box.axes.resize(variables * variables);
  for (std::size_t v = 0; v < variables; ++v) {
    for (std::size_t a = 0; a < variables; ++a) {
      const double part = directions(static_cast<Eigen::Index>(v), static_cast<Eigen::Index>(a));
      // Axis components are stored in two layouts. by_variable keeps one variable's parts of all
      // axes together for rotating; box.axes keeps each axis's parts together for rotating back.
      by_variable[v * variables + a] = part;
      box.axes[a * variables + v] = part;
    }
  }

  // The rotated data's least and greatest on each axis; each rotated coordinate is summed in
  // variable order.
  const int rotate_parts = (data.respondents + RESPONDENTS_PER_PART - 1) / RESPONDENTS_PER_PART;
  // One slot per part and axis, so parts find their extremes without sharing. The slots start at
  // plus and minus infinity so the first respondent replaces them.
  std::vector<double> lowest(static_cast<std::size_t>(rotate_parts) * variables, std::numeric_limits<double>::infinity());
  std::vector<double> highest(static_cast<std::size_t>(rotate_parts) * variables, -std::numeric_limits<double>::infinity());
  detail::run_validity_parts(rotate_parts, threads, [&](int part) {
    std::vector<double> centred(variables);
    std::vector<double> rotated(variables);
    double* low = lowest.data() + static_cast<std::size_t>(part) * variables;
    double* high = highest.data() + static_cast<std::size_t>(part) * variables;
    // The last part may be short: 1200 respondents give parts 0..511, 512..1023 and 1024..1199.
    const int end = std::min(data.respondents, (part + 1) * RESPONDENTS_PER_PART);
    for (int n = part * RESPONDENTS_PER_PART; n < end; ++n) {
      centre(data.row(n), box.means, centred);
      std::fill(rotated.begin(), rotated.end(), 0.0);
      for (std::size_t v = 0; v < variables; ++v) {
        // Accumulates rotated[a] = sum over v of centred[v] * V(v, a), adding one variable's term
        // at a time in variable order.
        add_multiple(rotated.data(), by_variable.data() + v * variables, centred[v], 0, variables);
      }
      for (std::size_t a = 0; a < variables; ++a) {
        low[a] = std::min(low[a], rotated[a]);
        high[a] = std::max(high[a], rotated[a]);
      }
    }
  });
  box.lowest.assign(variables, std::numeric_limits<double>::infinity());
  box.highest.assign(variables, -std::numeric_limits<double>::infinity());
  // Merges the per-part extremes into one least and one greatest value per axis.
  for (int part = 0; part < rotate_parts; ++part) {
    for (std::size_t a = 0; a < variables; ++a) {
      box.lowest[a] = std::min(box.lowest[a], lowest[static_cast<std::size_t>(part) * variables + a]);
      box.highest[a] = std::max(box.highest[a], highest[static_cast<std::size_t>(part) * variables + a]);
    }
  }
  return box;
}

std::vector<float> draw_reference_set(const PrincipalAxesBox& box, int size, std::uint64_t seed, int set) {
  if (size < 0 || set < 0) throw ValidityError("reference set: a negative size or number");
  const auto variables = static_cast<std::size_t>(box.variables);
  // Each set draws from its own stream of the seed. This makes a set's values depend only on the
  // seed and the set number, not on which thread draws it.
  ValidityGenerator generator = stream_generator(seed, static_cast<std::uint64_t>(set));
  std::vector<float> values(static_cast<std::size_t>(size) * variables);
  std::vector<double> rotated(variables);
  std::vector<double> sums(variables);
  for (int n = 0; n < size; ++n) {
    for (std::size_t a = 0; a < variables; ++a) {
      // Places each coordinate between the axis's least and greatest, scaled by the draw from
      // draw_unit.
      rotated[a] = box.lowest[a] + (box.highest[a] - box.lowest[a]) * draw_unit(generator);
    }
    std::fill(sums.begin(), sums.end(), 0.0);
    for (std::size_t a = 0; a < variables; ++a) {
      // Rotates back to the variables: sums[v] gains rotated[a] * axes[a][v], axis by axis in
      // order.
      add_multiple(sums.data(), box.axes.data() + a * variables, rotated[a], 0, variables);
    }
    float* row = values.data() + static_cast<std::size_t>(n) * variables;
    // Adds the means back and narrows to float, so reference sets are held as the data are.
    for (std::size_t v = 0; v < variables; ++v) row[v] = static_cast<float>(box.means[v] + sums[v]);
  }
  return values;
}

int gap_chosen_k(const std::vector<GapRow>& rows) {
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    // Returns the first k whose gap reaches the next gap less its standard error. With gaps 0.2,
    // 0.5, 0.55 and errors 0.1 each, k = 1 fails (0.2 < 0.4) and k = 2 passes (0.5 >= 0.45). An
    // empty list gives 0, and a list with no passing k gives its last k.
    if (rows[i].gap >= rows[i + 1].gap - rows[i + 1].standard_error) return rows[i].k;
  }
  return rows.empty() ? 0 : rows.back().k;
}

GapRecord gap_statistic(const RespondentRows& data, const GapClustering& clustering, const GapOptions& options) {
  detail::check_rows(data, "gap statistic");
  if (!clustering) throw ValidityError("gap statistic: no clustering");
  if (options.reference_sets < 2) throw ValidityError("gap statistic: fewer than two reference sets");
  if (options.threads < 1) throw ValidityError("gap statistic: fewer than one thread");
  if (options.reference_size < 1) throw ValidityError("gap statistic: reference sets of no respondents");
  // For example, 12000 respondents with reference_size 5000 give sets of 5000, and the scale below
  // is log(2.4), about 0.875.
  const int set_size = std::min(data.respondents, options.reference_size);
  const int max_k = options.max_clusters;
  // Every data set clustered must have at least max_k respondents to form max_k clusters.
  if (max_k < 1 || max_k > set_size) {
    throw ValidityError("gap statistic: " + std::to_string(max_k) + " clusters of " + std::to_string(set_size) +
                        " respondents");
  }
  const PrincipalAxesBox box = principal_axes_box(data, options.threads);
  const double set_scale = set_size < data.respondents
                               ? std::log(static_cast<double>(data.respondents) / static_cast<double>(set_size))
                               : 0.0;

  // log_w[(set + 1) * max_k + k - 1]: the data in row 0, reference set b in row b + 1.
  const int sets = options.reference_sets;
  std::vector<double> log_w(static_cast<std::size_t>(sets + 1) * static_cast<std::size_t>(max_k));
  // Task 0 is the data (set GAP_DATA_SET) and task b + 1 is reference set b; each writes only its
  // own row of log_w.
  detail::run_validity_parts(sets + 1, options.threads, [&](int task) {
    const int set = task - 1;
    std::vector<float> drawn;
    // For a reference set, rows is replaced by a view over `drawn`, which lives in the same scope
    // and so outlasts every use of rows.
    RespondentRows rows = data;
    if (set != GAP_DATA_SET) {
      drawn = draw_reference_set(box, set_size, options.seed, set);
      rows = packed_rows(drawn, set_size, data.variables);
    }
    const double scale = set == GAP_DATA_SET ? 0.0 : set_scale;
    double* logs = log_w.data() + static_cast<std::size_t>(task) * static_cast<std::size_t>(max_k);
    for (int k = 1; k <= max_k; ++k) {
      std::vector<int> clusters;
      if (k == 1) {
        // At k = 1 every respondent is in cluster 1, so the within sum of squares is the total sum
        // of squares.
        clusters.assign(static_cast<std::size_t>(rows.respondents), 1);
      } else {
        clusters = clustering(rows, k, set);
        if (clusters.size() != static_cast<std::size_t>(rows.respondents)) {
          throw ValidityError("gap statistic: the clustering gave " + std::to_string(clusters.size()) +
                              " cluster numbers for " + std::to_string(rows.respondents) + " respondents");
        }
      }
      const double within = within_sum_of_squares(rows, clusters);
      // A zero, negative, NaN or infinite within sum has no usable logarithm, so the task throws
      // instead.
      if (!(within > 0.0) || !std::isfinite(within)) {
        throw ValidityError("gap statistic: no spread within the " + std::to_string(k) + " clusters of " +
                            (set == GAP_DATA_SET ? std::string("the data") : "reference set " + std::to_string(set)));
      }
      // The data get no scale; a set smaller than the data gets log(N / set size) added.
      logs[k - 1] = std::log(within) + scale;
    }
  });

  GapRecord record;
  record.reference_sets = sets;
  record.reference_size = set_size;
  record.reference_sampled = set_size < data.respondents;
  record.seed = options.seed;
  for (int k = 1; k <= max_k; ++k) {
    GapRow row;
    row.k = k;
    // Row 0 of log_w holds the data's values.
    row.log_w = log_w[static_cast<std::size_t>(k - 1)];
    double sum = 0.0;
    for (int b = 1; b <= sets; ++b) sum += log_w[static_cast<std::size_t>(b) * static_cast<std::size_t>(max_k) + static_cast<std::size_t>(k - 1)];
    // Each reference set's log W for this k sits at row b, column k - 1.
    row.reference_log_w = sum / sets;
    double squares = 0.0;
    for (int b = 1; b <= sets; ++b) {
      const double apart =
          log_w[static_cast<std::size_t>(b) * static_cast<std::size_t>(max_k) + static_cast<std::size_t>(k - 1)] -
          row.reference_log_w;
      squares += apart * apart;
    }
    // Uses divisor B, not B - 1.
    row.sd = std::sqrt(squares / sets);
    // With B = 20 the standard error is sd times sqrt(1.05), about 1.025 sd.
    row.standard_error = row.sd * std::sqrt(1.0 + 1.0 / sets);
    row.gap = row.reference_log_w - row.log_w;
    record.rows.push_back(row);
  }
  record.chosen_k = gap_chosen_k(record.rows);
  return record;
}

}  // namespace korvan
