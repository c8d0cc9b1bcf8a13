#include "engine/core/profile_statistics.h"

#include <algorithm>
#include <type_traits>
#include <utility>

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

// Runs part(first, width) for every group of variables, first to first + width - 1; the groups
// are shared among the engine's threads. Each variable's figures are formed by one group alone,
// respondent after respondent in file order, whatever the threads.
constexpr int VARIABLE_GROUP = 16;

template <typename Part>
void by_variable_groups(int threads, int variables, Part part) {
  const int groups = (variables + VARIABLE_GROUP - 1) / VARIABLE_GROUP;
  const auto group_part = [&](int group) {
    const int first = group * VARIABLE_GROUP;
    part(first, std::min(VARIABLE_GROUP, variables - first));
  };
  if (threads > 1 && groups > 1) {
    ThreadPool pool(std::min(threads, groups) - 1);
    pool.run(groups, group_part);
  } else {
    SerialSplitter serial;
    serial.run(groups, group_part);
  }
}

// Calls body(width) with a full group's width as a constant, so that the compiler lays a full
// group's additions out as whole vector instructions (the same additions, in the same order).
template <typename Body>
void with_group_width(int width, Body body) {
  if (width == VARIABLE_GROUP) {
    body(std::integral_constant<int, VARIABLE_GROUP>{});
  } else {
    body(width);
  }
}

}  // namespace

// Each group's figures are gathered in its own table and stored once at its end, so that the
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
  by_variable_groups(input.threads, variables, [&](int first, int width) {
    std::array<std::array<double, VARIABLE_GROUP>, MAX_CLUSTERS> sums{};
    std::array<double, VARIABLE_GROUP> grand{};
    std::array<float, VARIABLE_GROUP> lowest{};
    std::array<float, VARIABLE_GROUP> highest{};
    if (!clustered.empty()) {
      std::copy_n(data.values(clustered.front()) + first, width, lowest.begin());
      std::copy_n(data.values(clustered.front()) + first, width, highest.begin());
    }
    with_group_width(width, [&](auto group_width) {
      for (const std::int32_t r : clustered) {
        auto& own = sums[static_cast<std::size_t>(members[static_cast<std::size_t>(r)] - MEMBER_BASE - 1)];
        const float* x = data.values(r) + first;
        for (int v = 0; v < group_width; ++v) {
          const auto at = static_cast<std::size_t>(v);
          const double value = x[v];
          own[at] += value;
          grand[at] += value;
          lowest[at] = std::min(lowest[at], x[v]);
          highest[at] = std::max(highest[at], x[v]);
        }
      }
    });
    for (int v = 0; v < width; ++v) {
      const auto at = static_cast<std::size_t>(first + v);
      for (std::size_t c = 0; c < static_cast<std::size_t>(k); ++c) stats.sums[c][at] = sums[c][static_cast<std::size_t>(v)];
      stats.grand_sums[at] = grand[static_cast<std::size_t>(v)];
      stats.lowest[at] = lowest[static_cast<std::size_t>(v)];
      stats.highest[at] = highest[static_cast<std::size_t>(v)];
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
  by_variable_groups(input.threads, input.variables, [&](int first, int width) {
    std::array<double, VARIABLE_GROUP> within{};
    std::copy(stats.within_squares.begin() + first, stats.within_squares.begin() + first + width, within.begin());
    with_group_width(width, [&](auto group_width) {
      for (const std::int32_t r : clustered) {
        const auto& means = stats.means[static_cast<std::size_t>(members[static_cast<std::size_t>(r)] - MEMBER_BASE - 1)];
        const float* x = data.values(r) + first;
        for (int v = 0; v < group_width; ++v) {
          const double difference = static_cast<double>(x[v]) - means[static_cast<std::size_t>(first + v)];
          within[static_cast<std::size_t>(v)] += difference * difference;
        }
      }
    });
    std::copy(within.begin(), within.begin() + width, stats.within_squares.begin() + first);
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
