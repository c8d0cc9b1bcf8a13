#include "engine/core/starting_points.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/nearest_centre_variants.h"
#include "engine/core/squared_distance.h"

namespace korvan {

namespace {

void copy_values(float* row, const float* values, int variables) { std::copy(values, values + variables, row); }

std::int32_t respondent_number(const DataRecords& records, int n) {
  std::int32_t number = 0;
  std::memcpy(&number, records.values(n) - 1, sizeof number);
  return number;
}

}  // namespace

int StartRecords::readable() const {
  if (!in_file || !records) return 0;
  return std::min({*in_file, respondents, records->count});
}

double closest_centre_pair(const CentreTable& centres, int count, int variables, int& a, int& b) {
  // The first pair is the first candidate, so a pair is found however far apart the centres are.
  a = 0;
  b = 1;
  double best = squared_distance(centres[0].data(), centres[1].data(), variables);
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      const double d = squared_distance(centres[static_cast<std::size_t>(i)].data(),
                                        centres[static_cast<std::size_t>(j)].data(), variables);
      if (d < best) {
        best = d;
        a = i;
        b = j;
      }
    }
  }
  return best;
}

double distances_to_centres(const CentreTable& centres, const float* values, float* distances,
                            int count, int variables) {
  double smallest = 0.0;
  for (int c = 0; c < count; ++c) {
    const double d = squared_distance(centres[static_cast<std::size_t>(c)].data(), values, variables);
    distances[c] = static_cast<float>(d);
    if (c == 0 || d < smallest) smallest = d;
  }
  return smallest;
}

std::optional<StartError> distance_based_centres(const StartRecords& data, int k, CentreTable& centres,
                                                 WorkSplitter& split) {
  if (!data.in_file) return StartError{StartFault::NO_DATA_FILE};
  const int readable = data.readable();
  if (readable < k) return StartError{StartFault::DATA_FILE_UNREADABLE};
  const DataRecords& records = *data.records;
  const int variables = records.variables;
  for (int c = 0; c < k; ++c) copy_values(centres[static_cast<std::size_t>(c)].data(), records.values(c), variables);
  int a = 0;
  int b = 1;
  double closest = closest_centre_pair(centres, k, variables, a, b);
  // The respondents are taken a block at a time: the distances of the whole block to the
  // centres as they stand are formed in parts, side by side, and then looked at in file order.
  // A replacement changes one centre: the rest of the block keeps its distances to the others
  // and has its distances to the new one formed anew (the same bits as forming them all), so
  // that the distances looked at are always those to the centres of the moment.
  constexpr int PART = 128;
  constexpr int FIRST_BLOCK = 64;
  constexpr int LARGEST_BLOCK = 8192;
  std::vector<double> distances(static_cast<std::size_t>(LARGEST_BLOCK) * MAX_CLUSTERS);
  std::vector<double> nearest(static_cast<std::size_t>(LARGEST_BLOCK));
  int block = FIRST_BLOCK;
  const nearest_centre_variants::Variant variant = nearest_centre_variants::chosen();
  const auto smallest_of = [&](int i) {
    const double* row = &distances[static_cast<std::size_t>(i) * MAX_CLUSTERS];
    double smallest = 0.0;
    for (int c = 0; c < k; ++c) {
      if (c == 0 || row[c] < smallest) smallest = row[c];
    }
    nearest[static_cast<std::size_t>(i)] = smallest;
  };
  for (int first = k; first < readable;) {
    const int size = std::min(block, readable - first);
    split.run((size + PART - 1) / PART, [&](int part) {
      // The distances of distances_to_centres, the same bits, formed by the nearest-centre
      // search's kernel: every centre's sum in a lane of its own instead of one after another.
      const int begin = part * PART;
      const int count = std::min(size, (part + 1) * PART) - begin;
      std::array<const float*, PART> rows{};
      std::array<std::int16_t, PART> found{};
      std::array<double, PART> found_distance{};
      std::array<double, PART * MAX_CLUSTERS> every{};
      for (int i = 0; i < count; ++i) rows[static_cast<std::size_t>(i)] = records.values(first + begin + i);
      nearest_centre_variants::centre_distances_with(variant, centres, k, variables, rows.data(), count, found.data(),
                                                     found_distance.data(), every.data());
      for (int i = 0; i < count; ++i) {
        std::copy_n(&every[static_cast<std::size_t>(i) * static_cast<std::size_t>(k)], k,
                    &distances[static_cast<std::size_t>(begin + i) * MAX_CLUSTERS]);
        smallest_of(begin + i);
      }
    });
    for (int i = 0; i < size; ++i) {
      if (nearest[static_cast<std::size_t>(i)] > closest) {
        // The respondent is farther from every centre than the closest pair is apart: it
        // replaces the member of that pair nearer to it (as 32-bit distances), the later one on
        // a tie.
        const double* row = &distances[static_cast<std::size_t>(i) * MAX_CLUSTERS];
        const int replaced = static_cast<float>(row[a]) < static_cast<float>(row[b]) ? a : b;
        copy_values(centres[static_cast<std::size_t>(replaced)].data(), records.values(first + i), variables);
        closest = closest_centre_pair(centres, k, variables, a, b);
        const int rest = size - (i + 1);
        split.run((rest + PART - 1) / PART, [&](int part) {
          const int begin = i + 1 + part * PART;
          const int count = std::min(size, begin + PART) - begin;
          std::array<const float*, PART> rows{};
          std::array<const float*, PART> centre{};
          std::array<double, PART> fresh{};
          for (int j = 0; j < count; ++j) {
            rows[static_cast<std::size_t>(j)] = records.values(first + begin + j);
            centre[static_cast<std::size_t>(j)] = centres[static_cast<std::size_t>(replaced)].data();
          }
          nearest_centre_variants::own_centre_distances_with(variant, rows.data(), centre.data(), count, variables,
                                                             fresh.data());
          for (int j = 0; j < count; ++j) {
            distances[static_cast<std::size_t>(begin + j) * MAX_CLUSTERS + static_cast<std::size_t>(replaced)] =
                fresh[static_cast<std::size_t>(j)];
            smallest_of(begin + j);
          }
        });
      }
    }
    first += size;
    block = std::min(LARGEST_BLOCK, block * 2);
  }
  return std::nullopt;
}

std::optional<StartError> sample_respondents(const StartRecords& data, int sample_size, EngineRandom& random,
                                             StartTables& tables, SampleTable& rows) {
  const int n = data.respondents;
  const int m = sample_size;
  auto& list = tables.sample_list;
  auto& keys = tables.sample_keys;
  for (int j = 0; j < n; ++j) {
    list[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(j);
    keys[static_cast<std::size_t>(j)] = static_cast<std::int8_t>(static_cast<std::uint8_t>(random.draw() % 256));
  }
  // Each place i takes the first of the largest keys from i on, when that key is above zero:
  // the largest is found first and then its first place, two plain scans. No key is above
  // 127, so the first 127 met ends the first scan (among thousands of respondents one is met
  // within a few hundred).
  for (int i = 0; i < m; ++i) {
    const auto from = keys.begin() + i;
    const auto to = keys.begin() + n;
    if (from == to) continue;
    std::int8_t largest = 0;
    for (auto key = from; key != to && largest < std::numeric_limits<std::int8_t>::max(); ++key) {
      largest = std::max(largest, *key);
    }
    if (largest <= 0) continue;
    const auto chosen = static_cast<std::size_t>(std::find(from, to, largest) - keys.begin());
    std::swap(list[static_cast<std::size_t>(i)], list[chosen]);
    std::swap(keys[static_cast<std::size_t>(i)], keys[chosen]);
  }
  std::sort(list.begin(), list.begin() + m);

  if (!data.in_file) return StartError{StartFault::NO_DATA_FILE};
  // A file that has lost records since the run checks leaves the rows of the lost ones as they
  // were; the passes that follow refuse such a file.
  const int readable = data.readable();
  for (int i = 0; i < m; ++i) {
    const int r = list[static_cast<std::size_t>(i)];
    if (r >= readable) break;
    copy_values(rows[static_cast<std::size_t>(i)].data(), data.records->values(r), data.records->variables);
  }
  return std::nullopt;
}

void hierarchical_centres(SampleTable& rows, int sample_size, int variables, int k, PairMatrix& pairs,
                          CentreTable& centres) {
  const int m = sample_size;
  std::array<std::int16_t, SAMPLE_SIZE> size{};
  for (int r = 0; r < m; ++r) {
    size[static_cast<std::size_t>(r)] = 1;
    pairs[static_cast<std::size_t>(r)][static_cast<std::size_t>(r)] = 0.0f;
    for (int s = r + 1; s < m; ++s) {
      const auto d = static_cast<float>(squared_distance(rows[static_cast<std::size_t>(r)].data(),
                                                         rows[static_cast<std::size_t>(s)].data(), variables));
      pairs[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)] = d;
      pairs[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)] = d;
    }
  }
  for (int merge = 0; merge < m - k; ++merge) {
    // The closest live pair, the first in scan order among equals; the first live pair is the
    // first candidate, so one is found however far apart the clusters are.
    int best_r = -1;
    int best_s = -1;
    float best = 0.0f;
    for (int r = 0; r < m; ++r) {
      if (size[static_cast<std::size_t>(r)] == 0) continue;
      for (int s = r + 1; s < m; ++s) {
        if (size[static_cast<std::size_t>(s)] == 0) continue;
        const float d = pairs[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)];
        if (best_r < 0 || d < best) {
          best = d;
          best_r = r;
          best_s = s;
        }
      }
    }
    if (best_r < 0) break;
    const auto r = static_cast<std::size_t>(best_r);
    const auto s = static_cast<std::size_t>(best_s);
    for (int v = 0; v < variables; ++v) {
      rows[r][static_cast<std::size_t>(v)] += rows[s][static_cast<std::size_t>(v)];
      rows[s][static_cast<std::size_t>(v)] = 0.0f;
    }
    size[r] = static_cast<std::int16_t>(size[r] + size[s]);
    size[s] = 0;
    for (std::size_t p = 0; p < static_cast<std::size_t>(m); ++p) {
      if (pairs[p][s] > pairs[p][r]) {
        pairs[p][r] = pairs[p][s];
        pairs[r][p] = pairs[p][s];
      }
      pairs[s][p] = 0.0f;
      pairs[p][s] = 0.0f;
    }
  }
  int c = 0;
  for (int r = 0; r < m && c < k; ++r) {
    const auto count = size[static_cast<std::size_t>(r)];
    if (count == 0) continue;
    for (int v = 0; v < variables; ++v) {
      centres[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)] =
          rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(v)] / static_cast<float>(count);
    }
    ++c;
  }
}

void density_based_centres(const SampleTable& rows, int sample_size, int variables, int k, PairMatrix& similarity,
                           CentreTable& centres) {
  const int m = sample_size;
  for (int r = 0; r < m; ++r) {
    similarity[static_cast<std::size_t>(r)][static_cast<std::size_t>(r)] = 0.0f;
    for (int s = r + 1; s < m; ++s) {
      const double e = std::sqrt(squared_distance(rows[static_cast<std::size_t>(r)].data(),
                                                  rows[static_cast<std::size_t>(s)].data(), variables));
      const auto value = static_cast<float>(1.0 / (1.0 + e));
      similarity[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)] = value;
      similarity[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)] = value;
    }
  }
  std::array<bool, SAMPLE_SIZE> chosen{};
  std::array<float, SAMPLE_SIZE> peak{};
  std::array<float, SAMPLE_SIZE> density{};
  std::array<float, SAMPLE_SIZE> weight{};
  std::array<float, SAMPLE_SIZE> scaled{};
  for (int l = 0; l < k; ++l) {
    for (std::size_t s = 0; s < static_cast<std::size_t>(m); ++s) {
      peak[s] = 0.0f;
      density[s] = 0.0f;
      for (std::size_t r = 0; r < static_cast<std::size_t>(m); ++r) {
        peak[s] = std::max(peak[s], similarity[r][s]);
        density[s] += similarity[r][s];
      }
    }
    std::size_t p = 0;
    float densest = -1e10f;
    for (std::size_t s = 0; s < static_cast<std::size_t>(m); ++s) {
      if (!chosen[s] && density[s] > densest) {
        densest = density[s];
        p = s;
      }
    }
    chosen[p] = true;
    copy_values(centres[static_cast<std::size_t>(l)].data(), rows[p].data(), variables);
    const float t = std::max(peak[p], 1e-10f);
    for (std::size_t s = 0; s < static_cast<std::size_t>(m); ++s) weight[s] = similarity[s][p];
    weight[p] = t;
    for (std::size_t s = 0; s < static_cast<std::size_t>(m); ++s) scaled[s] = weight[s] / t;
    for (std::size_t r = 0; r < static_cast<std::size_t>(m); ++r) {
      for (std::size_t s = r + 1; s < static_cast<std::size_t>(m); ++s) {
        const float lowered = similarity[r][s] - weight[r] * scaled[s];
        similarity[r][s] = lowered < 0.0f ? 0.0f : lowered;
        similarity[s][r] = similarity[r][s];
      }
    }
  }
}

std::optional<StartError> a_priori_centres(const StartRecords& data, InitialSolutionWords* initial,
                                           const SolutionRange& run, int k, CentreTable& centres) {
  const int variables = run.variables;
  if (!data.in_file) return StartError{StartFault::NO_DATA_FILE};
  if (!initial) return StartError{StartFault::NO_INITIAL_SOLUTION};
  std::array<int, MAX_CLUSTERS + 1> counts{};
  for (auto& row : centres) std::fill(row.begin(), row.begin() + variables, 0.0f);

  const int readable = data.readable();
  for (int n = 0; n < data.respondents; ++n) {
    if (n >= readable) return StartError{StartFault::DATA_FILE_UNREADABLE};
    const float* values = data.records->values(n);
    const auto number = initial->next_respondent_number();
    if (!number) return StartError{StartFault::INITIAL_SOLUTION_UNREADABLE};
    if (*number != respondent_number(*data.records, n)) return StartError{StartFault::RESPONDENT_NUMBERS_DIFFER};
    long group = 0;
    bool group_out_of_range = false;
    for (int j = run.min_clusters; j <= run.max_clusters; ++j) {
      std::int16_t value = 0;
      const GroupWord word = initial->next_group(value);
      if (word == GroupWord::UNREADABLE) return StartError{StartFault::INITIAL_SOLUTION_UNREADABLE};
      if (j == k) {
        group_out_of_range = word == GroupWord::OUT_OF_RANGE;
        group = word == GroupWord::GROUP ? value : -1;
      }
    }
    if (group_out_of_range || group < 0 || group > k) return StartError{StartFault::GROUP_OUT_OF_RANGE};
    if (group == 0) continue;
    ++counts[static_cast<std::size_t>(group)];
    auto& centre = centres[static_cast<std::size_t>(group - 1)];
    for (int v = 0; v < variables; ++v) centre[static_cast<std::size_t>(v)] += values[v];
  }
  for (int r = 1; r <= k; ++r) {
    if (counts[static_cast<std::size_t>(r)] == 0) return StartError{StartFault::EMPTY_GROUP};
  }
  for (int r = 1; r <= k; ++r) {
    auto& centre = centres[static_cast<std::size_t>(r - 1)];
    const auto count = static_cast<float>(counts[static_cast<std::size_t>(r)]);
    for (int v = 0; v < variables; ++v) centre[static_cast<std::size_t>(v)] /= count;
  }
  return std::nullopt;
}

}  // namespace korvan
