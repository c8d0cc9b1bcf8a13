/*
 * Measures how well a partition separates the rows. partition_spread makes two passes: first the
 * grand and cluster means, then each respondent's squares about its own mean and the grand mean,
 * from which come variance explained and the Calinski-Harabasz index. average_silhouettes draws
 * one sample of respondents, lays their values out in tiles, and splits them into parts among
 * threads. Each part sums Euclidean distances per cluster for every partition at once and writes
 * only its own respondents' silhouettes, which are then averaged serially. The distance kernel is
 * chosen at run time between a baseline and an AVX2 build of the same body.
 */
#include "statistics/cluster_validity.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "statistics/squared_deviation.h"
#include "statistics/validity_random.h"
#include "statistics/validity_threads.h"

namespace korvan {

PartitionSpreadRecord partition_spread(const RespondentRows& rows, std::span<const int> clusters) {
  detail::check_rows(rows, "sums of squares");
  detail::check_clusters(clusters, rows.respondents, "sums of squares");
  // Cluster numbers above OUTLIER_CLUSTER, ascending as the lower_bound below needs; outliers are
  // left out.
  const std::vector<int> numbers = detail::distinct_clusters(clusters, OUTLIER_CLUSTER + 1);
  const auto variables = static_cast<std::size_t>(rows.variables);
  // numbers.size() marks a respondent outside every cluster, the outliers, whom both passes skip.
  std::vector<std::size_t> place(static_cast<std::size_t>(rows.respondents), numbers.size());
  std::vector<std::int64_t> sizes(numbers.size(), 0);
  for (int n = 0; n < rows.respondents; ++n) {
    const int cluster = clusters[static_cast<std::size_t>(n)];
    if (cluster == OUTLIER_CLUSTER) continue;
    place[static_cast<std::size_t>(n)] =
        static_cast<std::size_t>(std::lower_bound(numbers.begin(), numbers.end(), cluster) - numbers.begin());
    ++sizes[place[static_cast<std::size_t>(n)]];
  }

  // First pass: the grand mean and each cluster's mean.
  std::vector<double> grand(variables, 0.0);
  std::vector<double> means(numbers.size() * variables, 0.0);
  PartitionSpreadRecord record;
  for (int n = 0; n < rows.respondents; ++n) {
    const std::size_t c = place[static_cast<std::size_t>(n)];
    if (c == numbers.size()) continue;
    // Only clustered respondents are counted, so outliers weigh in neither the grand mean nor the
    // sums.
    ++record.respondents;
    const float* values = rows.row(n);
    double* mean = means.data() + c * variables;
    for (std::size_t v = 0; v < variables; ++v) {
      grand[v] += static_cast<double>(values[v]);
      mean[v] += static_cast<double>(values[v]);
    }
  }
  record.clusters = static_cast<int>(numbers.size());
  // With every respondent an outlier, the record keeps zero sums and no variance explained or
  // index.
  if (record.respondents == 0) return record;
  for (std::size_t v = 0; v < variables; ++v) grand[v] /= record.respondents;
  for (std::size_t c = 0; c < numbers.size(); ++c) {
    for (std::size_t v = 0; v < variables; ++v) means[c * variables + v] /= static_cast<double>(sizes[c]);
  }

  // Second pass: the squares about them, each respondent's as squared_deviation.h forms them.
  const SquaredDeviations deviations = squared_deviations_for();
  const WidenValues widen = widen_values_for();
  std::vector<double> own(variables);
  for (int n = 0; n < rows.respondents; ++n) {
    const std::size_t c = place[static_cast<std::size_t>(n)];
    if (c == numbers.size()) continue;
    const float* values = rows.row(n);
    // The floats are widened into doubles before the squares, as the centres are doubles.
    widen(values, own.data(), variables);
    const double* centres[2] = {means.data() + c * variables, grand.data()};
    double squares[2];
    deviations(own.data(), centres, squares, 2, variables);
    record.within_ss += squares[0];
    record.total_ss += squares[1];
  }
  for (std::size_t c = 0; c < numbers.size(); ++c) {
    double squares = 0.0;
    for (std::size_t v = 0; v < variables; ++v) {
      const double apart = means[c * variables + v] - grand[v];
      squares += apart * apart;
    }
    // The between sum is built from the cluster sizes and the gaps between means, not as total
    // minus within.
    record.between_ss += static_cast<double>(sizes[c]) * squares;
  }

  // A zero total (every clustered row the same) leaves variance explained and the index empty.
  if (!(record.total_ss > 0.0)) return record;
  record.variance_explained = 1.0 - record.within_ss / record.total_ss;
  // The index divides by k - 1 and n - k, so it needs two clusters and more respondents than
  // clusters. Example: n 100, k 4, between 300, within 120 give (300 / 3) / (120 / 96) = 80.
  if (record.clusters < 2 || record.respondents <= record.clusters) return record;
  // A within sum negligible beside the total counts as no within spread, and the index is infinite
  // rather than a near-zero division.
  if (record.within_ss <= NO_WITHIN_SPREAD * record.total_ss) {
    record.calinski_harabasz = std::numeric_limits<double>::infinity();
  } else {
    record.calinski_harabasz = (record.between_ss / (record.clusters - 1)) /
                               (record.within_ss / (record.respondents - record.clusters));
  }
  return record;
}

double within_sum_of_squares(const RespondentRows& rows, std::span<const int> clusters) {
  // The whole spread is computed for this one figure.
  return partition_spread(rows, clusters).within_ss;
}

namespace {

// The respondents measured, in tiles of TILE respondents, each tile variable by variable, so
// that the distances from one respondent to a tile's are worked out lane by lane; a short last
// tile is padded with zeros, whose distances are never used.
constexpr int TILE = 64;
// Respondents whose distances are worked out together, sharing each tile's values as read.
constexpr int ROWS_TOGETHER = 4;
// Respondents per part of the work shared among threads.
constexpr int ROWS_PER_PART = 32;

struct MeasuredRespondents {
  int count = 0;
  int variables = 0;
  std::vector<double> tiles;  // the values widened

  // Tile t holds variables × TILE values, variable by variable, with the TILE respondents side by
  // side in each.
  const double* tile(int t) const {
    return tiles.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(variables) * TILE;
  }
  // Example: with TILE 64, respondent 70's variable 2 is tile 1's value at 2 × 64 + 6 = 134.
  double value(int m, int v) const { return tile(m / TILE)[static_cast<std::size_t>(v) * TILE + m % TILE]; }
};

MeasuredRespondents tile_respondents(const RespondentRows& rows, const std::vector<int>& measured) {
  MeasuredRespondents tiled;
  tiled.count = static_cast<int>(measured.size());
  tiled.variables = rows.variables;
  // Rounded up: 5000 respondents need 79 tiles, the last holding 8, its other places left zero.
  const int tiles = (tiled.count + TILE - 1) / TILE;
  tiled.tiles.assign(static_cast<std::size_t>(tiles) * static_cast<std::size_t>(rows.variables) * TILE, 0.0);
  for (int m = 0; m < tiled.count; ++m) {
    const float* values = rows.row(measured[static_cast<std::size_t>(m)]);
    double* tile = tiled.tiles.data() + static_cast<std::size_t>(m / TILE) * static_cast<std::size_t>(rows.variables) * TILE;
    for (int v = 0; v < rows.variables; ++v) tile[static_cast<std::size_t>(v) * TILE + m % TILE] = values[v];
  }
  return tiled;
}

// Each squared distance is summed variable by variable, in its own lane: the lanes change how
// many are worked at once, not a bit. `own` holds the ROWS_TOGETHER respondents' values one
// after another. LANES distances of each respondent are summed at once in registers, the
// tile's values for them read once for all ROWS_TOGETHER respondents. The wide variant is the
// same code with the processor's 256-bit instructions (and no fused multiply-add).
constexpr int LANES = 8;

// sums[r][j] receives the squared distance from own row r to the tile's respondent j, over every
// variable. always_inline puts this body in each caller, so the wide caller's copy is built with
// AVX2.
[[gnu::always_inline]] inline void squared_distances_body(const double* tile, int variables, const double* own,
                                                          double (&sums)[ROWS_TOGETHER][TILE]) {
  const auto stride = static_cast<std::size_t>(variables);
  for (int first = 0; first < TILE; first += LANES) {
    // Zeroed for each group of eight, so no lane carries a sum from the group before.
    double lanes[ROWS_TOGETHER][LANES] = {};
    for (std::size_t v = 0; v < stride; ++v) {
      const double* column = tile + v * TILE + first;
#pragma GCC unroll 4
      for (int r = 0; r < ROWS_TOGETHER; ++r) {
        const double mine = own[static_cast<std::size_t>(r) * stride + v];
#pragma GCC unroll 8
        for (int l = 0; l < LANES; ++l) {
          const double difference = mine - column[l];
          lanes[r][l] += difference * difference;
        }
      }
    }
    for (int r = 0; r < ROWS_TOGETHER; ++r) {
      for (int l = 0; l < LANES; ++l) sums[r][first + l] = lanes[r][l];
    }
  }
}

void squared_distances_baseline(const double* tile, int variables, const double* own,
                                double (&sums)[ROWS_TOGETHER][TILE]) {
  squared_distances_body(tile, variables, own, sums);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KORVAN_VALIDITY_WIDE 1
[[gnu::target("avx2")]] void squared_distances_wide(const double* tile, int variables, const double* own,
                                                    double (&sums)[ROWS_TOGETHER][TILE]) {
  squared_distances_body(tile, variables, own, sums);
}
#endif

using SquaredDistances = void (*)(const double*, int, const double*, double (&)[ROWS_TOGETHER][TILE]);

SquaredDistances squared_distances_for(bool allow_wide) {
#ifdef KORVAN_VALIDITY_WIDE
  // The wide variant only when allowed and the processor reports AVX2; otherwise, and on other
  // builds, the baseline.
  if (allow_wide && __builtin_cpu_supports("avx2")) return squared_distances_wide;
#endif
  (void)allow_wide;
  return squared_distances_baseline;
}

// A partition as the measured respondents hold it: each one's cluster as a place among the
// partition's clusters (NONE for an outlier), and each cluster's members.
struct MeasuredPartition {
  static constexpr int NONE = -1;
  std::vector<int> numbers;  // the partition's cluster numbers, ascending
  std::vector<int> place;    // per measured respondent
  // Counts only measured respondents, so under sampling a cluster may have none.
  std::vector<int> members;  // per cluster, among the measured
  // Clusters with any measured member; the silhouette average needs two.
  int clusters_with_members = 0;
};

MeasuredPartition measured_partition(std::span<const int> clusters, const std::vector<int>& measured) {
  MeasuredPartition partition;
  partition.numbers = detail::distinct_clusters(clusters, OUTLIER_CLUSTER + 1);
  partition.members.assign(partition.numbers.size(), 0);
  partition.place.reserve(measured.size());
  for (const int n : measured) {
    const int cluster = clusters[static_cast<std::size_t>(n)];
    if (cluster == OUTLIER_CLUSTER) {
      partition.place.push_back(MeasuredPartition::NONE);
      continue;
    }
    const auto c = static_cast<int>(std::lower_bound(partition.numbers.begin(), partition.numbers.end(), cluster) -
                                    partition.numbers.begin());
    partition.place.push_back(c);
    ++partition.members[static_cast<std::size_t>(c)];
  }
  for (const int members : partition.members) partition.clusters_with_members += members > 0 ? 1 : 0;
  return partition;
}

// distance_sums holds, per cluster, the sum of this respondent's distances to its measured
// members, its own zero distance included. So within divides by own_members - 1, and nearest takes
// the least mean over the other non-empty clusters. Example: within 2 and nearest 5 give (5 - 2) /
// 5 = 0.6.
double silhouette_of(const MeasuredPartition& partition, int own, const double* distance_sums) {
  const int own_members = partition.members[static_cast<std::size_t>(own)];
  // A lone member of its cluster scores 0.
  if (own_members < 2) return 0.0;
  const double within = distance_sums[own] / (own_members - 1);
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < partition.members.size(); ++c) {
    if (static_cast<int>(c) == own || partition.members[c] == 0) continue;
    nearest = std::min(nearest, distance_sums[c] / partition.members[c]);
  }
  const double larger = std::max(within, nearest);
  // All distances zero: 0 rather than a division by zero.
  if (larger == 0.0) return 0.0;
  return (nearest - within) / larger;
}

}  // namespace

std::vector<SilhouetteRecord> average_silhouettes(const RespondentRows& rows,
                                                  std::span<const std::vector<int>> partitions,
                                                  const SilhouetteOptions& options) {
  detail::check_rows(rows, "silhouette");
  for (const std::vector<int>& clusters : partitions) detail::check_clusters(clusters, rows.respondents, "silhouette");
  if (options.sample_size < 2) throw ValidityError("silhouette: a sample of fewer than two respondents");
  if (options.threads < 1) throw ValidityError("silhouette: fewer than one thread");

  ValidityGenerator generator(options.seed);
  // Sampled only when the respondents outnumber the sample size; the same seed draws the same
  // respondents.
  const bool sampled = rows.respondents > options.sample_size;
  const std::vector<int> measured = sample_respondents(rows.respondents, options.sample_size, generator);
  const int count = static_cast<int>(measured.size());
  const MeasuredRespondents tiled = tile_respondents(rows, measured);
  std::vector<MeasuredPartition> measured_partitions;
  // Every partition is seen through the same measured respondents.
  for (const std::vector<int>& clusters : partitions) measured_partitions.push_back(measured_partition(clusters, measured));

  // silhouettes[p * count + m]: respondent m's silhouette in partition p.
  std::vector<double> silhouettes(partitions.size() * static_cast<std::size_t>(count), 0.0);
  // Parts of 32 respondents split the work: 5000 measured give 157 parts. Each part writes only
  // its own respondents' silhouettes, so threads never share a slot.
  const int parts = (count + ROWS_PER_PART - 1) / ROWS_PER_PART;
  const int tiles = (count + TILE - 1) / TILE;
  const SquaredDistances squared_distances_to_tile = squared_distances_for(options.wide_instructions);
  detail::run_validity_parts(parts, options.threads, [&](int part) {
    // Made per part, so parts share no scratch space.
    std::vector<std::vector<double>> distance_sums(partitions.size());
    std::vector<double> own(static_cast<std::size_t>(ROWS_TOGETHER) * static_cast<std::size_t>(rows.variables));
    double squares[ROWS_TOGETHER][TILE];
    const int part_end = std::min(count, (part + 1) * ROWS_PER_PART);
    for (int first = part * ROWS_PER_PART; first < part_end; first += ROWS_TOGETHER) {
      // The last group of a part may be shorter; its spare own rows are zero and their sums are
      // ignored.
      const int together = std::min(ROWS_TOGETHER, part_end - first);
      for (int r = 0; r < ROWS_TOGETHER; ++r) {
        for (int v = 0; v < rows.variables; ++v) {
          own[static_cast<std::size_t>(r) * static_cast<std::size_t>(rows.variables) + static_cast<std::size_t>(v)] =
              r < together ? tiled.value(first + r, v) : 0.0;
        }
      }
      for (std::size_t p = 0; p < partitions.size(); ++p) {
        // Reset for each group: for each of the four rows, one sum per cluster of the partition.
        distance_sums[p].assign(static_cast<std::size_t>(ROWS_TOGETHER) * measured_partitions[p].numbers.size(), 0.0);
      }
      for (int t = 0; t < tiles; ++t) {
        squared_distances_to_tile(tiled.tile(t), rows.variables, own.data(), squares);
        // Skips the tile's zero padding: in the last of 79 tiles for 5000 respondents, only 8
        // count.
        const int in_tile = std::min(TILE, count - t * TILE);
        for (int r = 0; r < together; ++r) {
          for (int j = 0; j < in_tile; ++j) {
            // Silhouettes use the Euclidean distance, so each squared sum is rooted once and
            // shared by every partition.
            const double distance = std::sqrt(squares[r][j]);
            for (std::size_t p = 0; p < partitions.size(); ++p) {
              const int c = measured_partitions[p].place[static_cast<std::size_t>(t * TILE + j)];
              // Outliers add to no cluster's sum.
              if (c == MeasuredPartition::NONE) continue;
              distance_sums[p][static_cast<std::size_t>(r) * measured_partitions[p].numbers.size() +
                               static_cast<std::size_t>(c)] += distance;
            }
          }
        }
      }
      for (std::size_t p = 0; p < partitions.size(); ++p) {
        const MeasuredPartition& partition = measured_partitions[p];
        for (int r = 0; r < together; ++r) {
          const int own_cluster = partition.place[static_cast<std::size_t>(first + r)];
          // An outlier keeps silhouette 0 and is skipped in the averages below.
          if (own_cluster == MeasuredPartition::NONE) continue;
          silhouettes[p * static_cast<std::size_t>(count) + static_cast<std::size_t>(first + r)] = silhouette_of(
              partition, own_cluster, distance_sums[p].data() + static_cast<std::size_t>(r) * partition.numbers.size());
        }
      }
    }
  });

  std::vector<SilhouetteRecord> records;
  for (std::size_t p = 0; p < partitions.size(); ++p) {
    const MeasuredPartition& partition = measured_partitions[p];
    SilhouetteRecord record;
    record.sampled = sampled;
    record.sample_size = count;
    record.seed = options.seed;
    std::vector<double> cluster_sums(partition.numbers.size(), 0.0);
    double sum = 0.0;
    // Summed serially in measured order after the threads are done, so the averages do not depend
    // on the thread count.
    for (int m = 0; m < count; ++m) {
      const int c = partition.place[static_cast<std::size_t>(m)];
      if (c == MeasuredPartition::NONE) continue;
      const double silhouette = silhouettes[p * static_cast<std::size_t>(count) + static_cast<std::size_t>(m)];
      ++record.respondents_measured;
      sum += silhouette;
      cluster_sums[static_cast<std::size_t>(c)] += silhouette;
    }
    // With fewer than two clusters holding measured respondents, the average and every cluster's
    // average stay empty.
    const bool defined = partition.clusters_with_members >= 2;
    if (defined) record.average = sum / record.respondents_measured;
    for (std::size_t c = 0; c < partition.numbers.size(); ++c) {
      ClusterSilhouetteRecord cluster;
      cluster.cluster = partition.numbers[c];
      cluster.members = partition.members[c];
      // A cluster with no measured member has no average.
      if (defined && cluster.members > 0) cluster.average = cluster_sums[c] / cluster.members;
      record.clusters.push_back(cluster);
    }
    records.push_back(std::move(record));
  }
  return records;
}

SilhouetteRecord average_silhouette(const RespondentRows& rows, std::span<const int> clusters,
                                    const SilhouetteOptions& options) {
  // Copies the one partition into the list average_silhouettes takes, and returns its only record.
  const std::vector<std::vector<int>> partitions{std::vector<int>(clusters.begin(), clusters.end())};
  return average_silhouettes(rows, partitions, options).front();
}

}  // namespace korvan
