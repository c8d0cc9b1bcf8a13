#include "engine/core/profile_statistics.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/thread_pool.h"
#include "statistics/f_ratio.h"

namespace korvan {

namespace {

template <typename Value>
void add_one_to_cluster_sums(int variables, int cluster, const Value* values, ProfileStatistics& stats) {
  const auto row = static_cast<std::size_t>(cluster - 1);
  ++stats.sizes[row];
  const bool first = stats.clustered++ == 0;
  for (int v = 0; v < variables; ++v) {
    const auto at = static_cast<std::size_t>(v);
    const double x = values[v];
    stats.sums[row][at] += x;
    stats.grand_sums[at] += x;
    stats.lowest[at] = first ? x : std::min(stats.lowest[at], x);
    stats.highest[at] = first ? x : std::max(stats.highest[at], x);
  }
}

template <typename Value>
void add_one_to_within_squares(int variables, int cluster, const Value* values, ProfileStatistics& stats) {
  const auto& means = stats.means[static_cast<std::size_t>(cluster - 1)];
  for (int v = 0; v < variables; ++v) {
    const auto at = static_cast<std::size_t>(v);
    const double difference = static_cast<double>(values[v]) - means[at];
    stats.within_squares[at] += difference * difference;
  }
}

}  // namespace

void add_to_cluster_sums(int variables, int cluster, const float* values, ProfileStatistics& stats) {
  add_one_to_cluster_sums(variables, cluster, values, stats);
}

void add_to_cluster_sums(int variables, int cluster, const double* values, ProfileStatistics& stats) {
  add_one_to_cluster_sums(variables, cluster, values, stats);
}

void compute_means(int variables, int k, ProfileStatistics& stats) {
  int clustered = 0;  // T
  for (int c = 0; c < k; ++c) clustered += stats.sizes[static_cast<std::size_t>(c)];
  for (int v = 0; v < variables; ++v) {
    const auto at = static_cast<std::size_t>(v);
    stats.grand_means[at] = clustered > 0 ? stats.grand_sums[at] / clustered : 0.0;
  }
  for (int c = 0; c < k; ++c) {
    const auto row = static_cast<std::size_t>(c);
    const int size = stats.sizes[row];
    for (int v = 0; v < variables; ++v) {
      const auto at = static_cast<std::size_t>(v);
      stats.means[row][at] = size != 0 ? stats.sums[row][at] / size : 0.0;
      stats.deviations[row][at] = size != 0 ? stats.means[row][at] - stats.grand_means[at] : 0.0;
    }
  }
}

void add_to_within_squares(int variables, int cluster, const float* values, ProfileStatistics& stats) {
  add_one_to_within_squares(variables, cluster, values, stats);
}

void add_to_within_squares(int variables, int cluster, const double* values, ProfileStatistics& stats) {
  add_one_to_within_squares(variables, cluster, values, stats);
}

double compute_f_ratios(int variables, int k, ProfileStatistics& stats) {
  int clustered = 0;  // T
  for (int c = 0; c < k; ++c) clustered += stats.sizes[static_cast<std::size_t>(c)];
  OverallFRatio overall;
  for (int v = 0; v < variables; ++v) {
    const auto at = static_cast<std::size_t>(v);
    double between = 0.0;
    for (int c = 0; c < k; ++c) {
      const auto row = static_cast<std::size_t>(c);
      const int size = stats.sizes[row];
      if (size == 0) continue;
      const double difference = stats.means[row][at] - stats.grand_means[at];
      between += size * (difference * difference);
    }
    stats.between_squares[at] = between;
    const double within = stats.within_squares[at];
    stats.between_mean_squares[at] = k > 1 ? between / (k - 1) : between;
    stats.within_mean_squares[at] = clustered > k ? within / (clustered - k) : within;
    stats.f_ratios[at] = f_ratio_of(between, within, k - 1, clustered - k, stats.varies(v));
    overall.add(between, within, k - 1, clustered - k, stats.varies(v));
  }
  stats.overall_f = overall.value();
  return stats.overall_f;
}

namespace {

// The clustered respondents' numbers in file order; counts the outliers and passes over bytes
// above the clusters.
std::vector<std::int32_t> clustered_respondents(const ProfileInput& input, int& outliers) {
  const int k = input.k;
  std::vector<std::int32_t> clustered;
  clustered.reserve(static_cast<std::size_t>(input.respondents));
  outliers = 0;
  for (int r = 0; r < input.respondents; ++r) {
    const int m = (*input.members)[static_cast<std::size_t>(r)] - MEMBER_BASE;
    if (m == 0) ++outliers;
    if (m >= 1 && m <= k) clustered.push_back(r);
  }
  return clustered;
}

// Runs part(first, width) for every range of variables, first to first + width - 1: one range
// per thread, each a run of whole groups of VARIABLE_GROUP variables (the last group may be
// short). Each variable's figures are formed by one range alone, respondent after respondent in
// file order, whatever the threads; each range reads each respondent's values once, in order,
// not once per group.
constexpr int VARIABLE_GROUP = 16;

template <typename Part>
void by_variable_ranges(int threads, int variables, Part part) {
  const int groups = (variables + VARIABLE_GROUP - 1) / VARIABLE_GROUP;
  const int ranges = std::clamp(threads, 1, std::max(groups, 1));
  const auto range_part = [&](int range) {
    const int first = groups * range / ranges * VARIABLE_GROUP;
    const int last = std::min(variables, groups * (range + 1) / ranges * VARIABLE_GROUP);
    if (first < last) part(first, last - first);
  };
  if (ranges > 1) {
    ThreadPool pool(ranges - 1);
    pool.run(ranges, range_part);
  } else {
    SerialSplitter serial;
    serial.run(ranges, range_part);
  }
}

// Calls body(from, group_width) for each group of a range of `width` variables (from counted
// within the range), a full group's width as a constant, so that the compiler lays a full group's
// additions out as whole vector instructions (the same additions, in the same order).
template <typename Body>
void for_each_group(int width, Body body) {
  int from = 0;
  for (; from + VARIABLE_GROUP <= width; from += VARIABLE_GROUP) body(from, std::integral_constant<int, VARIABLE_GROUP>{});
  if (from < width) body(from, width - from);
}

}  // namespace

// Each range's figures are gathered in its own table and stored once at its end, so that the
// threads never write into the same cache line while they add.
int accumulate_cluster_sums(const ProfileInput& input, ProfileStatistics& stats) {
  const int variables = input.variables;
  const int k = input.k;
  const DataRecords& data = *input.data;
  const MembershipArea& members = *input.members;
  stats = ProfileStatistics{};
  int outliers = 0;
  const std::vector<std::int32_t> clustered = clustered_respondents(input, outliers);
  for (const std::int32_t r : clustered) {
    ++stats.sizes[static_cast<std::size_t>(members[static_cast<std::size_t>(r)] - MEMBER_BASE - 1)];
  }
  stats.clustered = static_cast<int>(clustered.size());
  by_variable_ranges(input.threads, variables, [&](int first, int width) {
    const auto w = static_cast<std::size_t>(width);
    std::vector<double> sums(static_cast<std::size_t>(k) * w, 0.0);
    std::vector<double> grand(w, 0.0);
    std::vector<float> lowest(w, 0.0f);
    std::vector<float> highest(w, 0.0f);
    if (!clustered.empty()) {
      std::copy_n(data.values(clustered.front()) + first, width, lowest.begin());
      std::copy_n(data.values(clustered.front()) + first, width, highest.begin());
    }
    for (const std::int32_t r : clustered) {
      double* own = sums.data() + static_cast<std::size_t>(members[static_cast<std::size_t>(r)] - MEMBER_BASE - 1) * w;
      const float* row = data.values(r) + first;
      for_each_group(width, [&](int from, auto group_width) {
        const float* x = row + from;
        double* own_group = own + from;
        double* grand_group = grand.data() + from;
        float* lowest_group = lowest.data() + from;
        float* highest_group = highest.data() + from;
        for (int v = 0; v < group_width; ++v) {
          const double value = x[v];
          own_group[v] += value;
          grand_group[v] += value;
          lowest_group[v] = std::min(lowest_group[v], x[v]);
          highest_group[v] = std::max(highest_group[v], x[v]);
        }
      });
    }
    for (std::size_t v = 0; v < w; ++v) {
      const auto at = static_cast<std::size_t>(first) + v;
      for (std::size_t c = 0; c < static_cast<std::size_t>(k); ++c) stats.sums[c][at] = sums[c * w + v];
      stats.grand_sums[at] = grand[v];
      stats.lowest[at] = lowest[v];
      stats.highest[at] = highest[v];
    }
  });
  compute_means(variables, k, stats);
  return outliers;
}

void accumulate_within_squares(const ProfileInput& input, ProfileStatistics& stats) {
  const DataRecords& data = *input.data;
  const MembershipArea& members = *input.members;
  int outliers = 0;
  const std::vector<std::int32_t> clustered = clustered_respondents(input, outliers);
  by_variable_ranges(input.threads, input.variables, [&](int first, int width) {
    std::vector<double> within(stats.within_squares.begin() + first, stats.within_squares.begin() + first + width);
    for (const std::int32_t r : clustered) {
      const double* means =
          stats.means[static_cast<std::size_t>(members[static_cast<std::size_t>(r)] - MEMBER_BASE - 1)].data() + first;
      const float* row = data.values(r) + first;
      for_each_group(width, [&](int from, auto group_width) {
        const float* x = row + from;
        const double* mean = means + from;
        double* within_group = within.data() + from;
        for (int v = 0; v < group_width; ++v) {
          const double difference = static_cast<double>(x[v]) - mean[v];
          within_group[v] += difference * difference;
        }
      });
    }
    std::copy(within.begin(), within.end(), stats.within_squares.begin() + first);
  });
}

void sort_descending(int n, double* values, std::int16_t* numbers) {
  for (int i = 0; i < n - 1; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (!(values[i] > values[j])) {
        std::swap(values[i], values[j]);
        std::swap(numbers[i], numbers[j]);
      }
    }
  }
}

}  // namespace korvan
