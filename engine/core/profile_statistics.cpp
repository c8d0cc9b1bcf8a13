#include "engine/core/profile_statistics.h"

#include <algorithm>
#include <cstring>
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
void by_variable_ranges(int threads, WorkSplitter* workers, int variables, Part part) {
  const int groups = (variables + VARIABLE_GROUP - 1) / VARIABLE_GROUP;
  const int ranges = std::clamp(threads, 1, std::max(groups, 1));
  const auto range_part = [&](int range) {
    const int first = groups * range / ranges * VARIABLE_GROUP;
    const int last = std::min(variables, groups * (range + 1) / ranges * VARIABLE_GROUP);
    if (first < last) part(first, last - first);
  };
  if (ranges > 1 && workers) {
    workers->run(ranges, range_part);
  } else if (ranges > 1) {
    ThreadPool pool(ranges - 1);
    pool.run(ranges, range_part);
  } else {
    SerialSplitter serial;
    serial.run(ranges, range_part);
  }
}

// One range's first pass: each clustered respondent's values of variables first to first +
// width - 1 added into its cluster's sums and the grand sums, and the lowest and highest kept;
// one value at a time here, a whole group of VARIABLE_GROUP below.
__attribute__((always_inline)) inline void add_one(float x, double& own, double& grand, float& lowest, float& highest) {
  const double value = x;
  own += value;
  grand += value;
  lowest = std::min(lowest, x);
  highest = std::max(highest, x);
}

using Floats8 = float __attribute__((vector_size(32)));
using Floats16 = float __attribute__((vector_size(64)));
using Doubles8 = double __attribute__((vector_size(64)));

// A full group of sixteen, written out as whole vectors: each lane is add_one's value, addition
// and comparison (the lowest kept unless a value is below it, the highest unless one is above).
__attribute__((always_inline)) inline void add_group(const float* x, double* own, double* grand, float* lowest,
                                                     float* highest) {
  static_assert(VARIABLE_GROUP == 16);
  Floats8 half[2];
  std::memcpy(half, x, sizeof half);
  for (int h = 0; h < 2; ++h) {
    const Doubles8 value = __builtin_convertvector(half[h], Doubles8);
    Doubles8 sum;
    std::memcpy(&sum, own + 8 * h, sizeof sum);
    sum += value;
    std::memcpy(own + 8 * h, &sum, sizeof sum);
    std::memcpy(&sum, grand + 8 * h, sizeof sum);
    sum += value;
    std::memcpy(grand + 8 * h, &sum, sizeof sum);
  }
  Floats16 values;
  Floats16 low;
  Floats16 high;
  std::memcpy(&values, x, sizeof values);
  std::memcpy(&low, lowest, sizeof low);
  std::memcpy(&high, highest, sizeof high);
  low = values < low ? values : low;
  high = high < values ? values : high;
  std::memcpy(lowest, &low, sizeof low);
  std::memcpy(highest, &high, sizeof high);
}

// Each range reads a slice of every record, a record's length apart, through the list of
// clustered respondents: the processor cannot guess the next address, so the slices a few
// respondents ahead are asked for while this one is added (a hint only; nothing it reads
// changes).
constexpr std::size_t PREFETCH_AHEAD = 16;

__attribute__((always_inline)) inline void prefetch_slice(const DataRecords& data,
                                                          const std::vector<std::int32_t>& clustered, std::size_t at,
                                                          int first, int width) {
  if (at + PREFETCH_AHEAD >= clustered.size()) return;
  const char* slice = reinterpret_cast<const char*>(data.values(clustered[at + PREFETCH_AHEAD]) + first);
  const std::size_t bytes = static_cast<std::size_t>(width) * sizeof(float);
  for (std::size_t line = 0; line < bytes + 63; line += 64) __builtin_prefetch(slice + line);
}

struct RangeSums {
  std::vector<double> sums;  // [cluster][variable of the range]
  std::vector<double> grand;
  std::vector<float> lowest;
  std::vector<float> highest;
};

__attribute__((always_inline)) inline void range_sums_body(const DataRecords& data, const MembershipArea& members,
                                                           const std::vector<std::int32_t>& clustered, int first,
                                                           int width, RangeSums& range) {
  const auto w = static_cast<std::size_t>(width);
  for (std::size_t at = 0; at < clustered.size(); ++at) {
    prefetch_slice(data, clustered, at, first, width);
    const std::int32_t r = clustered[at];
    double* own = range.sums.data() + static_cast<std::size_t>(members[static_cast<std::size_t>(r)] - MEMBER_BASE - 1) * w;
    const float* row = data.values(r) + first;
    int from = 0;
    for (; from + VARIABLE_GROUP <= width; from += VARIABLE_GROUP) {
      add_group(row + from, own + from, range.grand.data() + from, range.lowest.data() + from,
                range.highest.data() + from);
    }
    for (; from < width; ++from) {
      add_one(row[from], own[from], range.grand[static_cast<std::size_t>(from)],
              range.lowest[static_cast<std::size_t>(from)], range.highest[static_cast<std::size_t>(from)]);
    }
  }
}

// The second pass's: the squares about each respondent's cluster mean (a full group's width a
// constant, which the compiler lays out as whole vector instructions).
template <int WIDTH>
__attribute__((always_inline)) inline void add_group_squares(const float* __restrict x, const double* __restrict mean,
                                                             double* __restrict within, int width) {
  const int n = WIDTH > 0 ? WIDTH : width;
  for (int v = 0; v < n; ++v) {
    const double difference = static_cast<double>(x[v]) - mean[v];
    within[v] += difference * difference;
  }
}

__attribute__((always_inline)) inline void range_squares_body(const DataRecords& data, const MembershipArea& members,
                                                              const std::vector<std::int32_t>& clustered,
                                                              const ProfileStatistics& stats, int first, int width,
                                                              double* within) {
  for (std::size_t at = 0; at < clustered.size(); ++at) {
    prefetch_slice(data, clustered, at, first, width);
    const std::int32_t r = clustered[at];
    const double* means =
        stats.means[static_cast<std::size_t>(members[static_cast<std::size_t>(r)] - MEMBER_BASE - 1)].data() + first;
    const float* row = data.values(r) + first;
    int from = 0;
    for (; from + VARIABLE_GROUP <= width; from += VARIABLE_GROUP) {
      add_group_squares<VARIABLE_GROUP>(row + from, means + from, within + from, VARIABLE_GROUP);
    }
    if (from < width) add_group_squares<0>(row + from, means + from, within + from, width - from);
  }
}

// Each the same code, with the processor's 512-bit instructions where it has them: every value
// still goes through the same addition, comparison or square in the same order.
__attribute__((target("avx512f"))) void range_sums_wide(const DataRecords& data, const MembershipArea& members,
                                                       const std::vector<std::int32_t>& clustered, int first,
                                                       int width, RangeSums& range) {
  range_sums_body(data, members, clustered, first, width, range);
}

void range_sums_plain(const DataRecords& data, const MembershipArea& members,
                      const std::vector<std::int32_t>& clustered, int first, int width, RangeSums& range) {
  range_sums_body(data, members, clustered, first, width, range);
}

__attribute__((target("avx512f"))) void range_squares_wide(const DataRecords& data, const MembershipArea& members,
                                                          const std::vector<std::int32_t>& clustered,
                                                          const ProfileStatistics& stats, int first, int width,
                                                          double* within) {
  range_squares_body(data, members, clustered, stats, first, width, within);
}

void range_squares_plain(const DataRecords& data, const MembershipArea& members,
                         const std::vector<std::int32_t>& clustered, const ProfileStatistics& stats, int first,
                         int width, double* within) {
  range_squares_body(data, members, clustered, stats, first, width, within);
}

bool wide_profile(const ProfileInput& input) { return input.wide_instructions && __builtin_cpu_supports("avx512f"); }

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
  const auto range_sums = wide_profile(input) ? range_sums_wide : range_sums_plain;
  by_variable_ranges(input.threads, input.workers, variables, [&](int first, int width) {
    const auto w = static_cast<std::size_t>(width);
    RangeSums range{std::vector<double>(static_cast<std::size_t>(k) * w, 0.0), std::vector<double>(w, 0.0),
                    std::vector<float>(w, 0.0f), std::vector<float>(w, 0.0f)};
    if (!clustered.empty()) {
      std::copy_n(data.values(clustered.front()) + first, width, range.lowest.begin());
      std::copy_n(data.values(clustered.front()) + first, width, range.highest.begin());
    }
    range_sums(data, members, clustered, first, width, range);
    for (std::size_t v = 0; v < w; ++v) {
      const auto at = static_cast<std::size_t>(first) + v;
      for (std::size_t c = 0; c < static_cast<std::size_t>(k); ++c) stats.sums[c][at] = range.sums[c * w + v];
      stats.grand_sums[at] = range.grand[v];
      stats.lowest[at] = range.lowest[v];
      stats.highest[at] = range.highest[v];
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
  const auto range_squares = wide_profile(input) ? range_squares_wide : range_squares_plain;
  by_variable_ranges(input.threads, input.workers, input.variables, [&](int first, int width) {
    std::vector<double> within(stats.within_squares.begin() + first, stats.within_squares.begin() + first + width);
    range_squares(data, members, clustered, stats, first, width, within.data());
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
