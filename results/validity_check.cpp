/*
 * Builds a run's validity record in three phases. First come the silhouettes, sums of squares and
 * Calinski-Harabasz index of every kept solution. Next is the gap statistic, whose reference sets,
 * and any k of the data without a kept solution, are clustered by cluster_once. Last is the
 * stability over subsamples, each clustered for every k. Each clustering seeds the engine
 * generator from its own stream of the one seed, and subsample results are tallied in subsample
 * order, so the order in which threads finish does not change the tallies.
 */
#include "results/validity_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>

#include "engine/core/reclassification.h"
#include "engine/core/start_strategy.h"
#include "engine/core/starting_points.h"
#include "statistics/cluster_validity.h"
#include "statistics/gap_statistic.h"
#include "statistics/partition_agreement.h"
#include "statistics/validity_random.h"
#include "statistics/validity_threads.h"

namespace korvan {

namespace {

// The streams of the seed (validity_random.h) beyond those of the gap statistic's reference sets
// (0 .. B - 1): the subsamples' draws, and the engine generator's seed of each clustering.
constexpr std::uint64_t SUBSAMPLE_STREAMS = 1u << 20;
// A reference set's clustering of k uses stream REFERENCE_START_STREAMS + (set + 1) × MAX_CLUSTERS
// + k, so for k from 1 to MAX_CLUSTERS each set gets its own block; subsamples use
// SUBSAMPLE_START_STREAMS likewise by their index.
constexpr std::uint64_t REFERENCE_START_STREAMS = 2u << 20;
constexpr std::uint64_t SUBSAMPLE_START_STREAMS = 3u << 20;

std::uint32_t start_seed(std::uint64_t seed, std::uint64_t stream) {
  ValidityGenerator generator = stream_generator(seed, stream);
  return static_cast<std::uint32_t>(generator() >> 32);
}

// The rows (all of them, or the chosen ones in their order) as the engine's records hold them:
// each row's values after a respondent-number place, which holds the row's place.
DataRecords records_of(const RespondentRows& rows, std::span<const int> chosen) {
  // Example: chosen {4, 9} gives two records, the first carrying number 4 and row 4's values;
  // memcpy stores the integer's bytes in the float slot unconverted.
  DataRecords records;
  records.variables = rows.variables;
  records.count = chosen.empty() ? rows.respondents : static_cast<int>(chosen.size());
  records.floats.resize(static_cast<std::size_t>(records.count) * static_cast<std::size_t>(records.stride()));
  for (int n = 0; n < records.count; ++n) {
    const int from = chosen.empty() ? n : chosen[static_cast<std::size_t>(n)];
    float* record = records.floats.data() + static_cast<std::ptrdiff_t>(n) * records.stride();
    const std::int32_t number = from;
    std::memcpy(record, &number, sizeof number);
    std::memcpy(record + 1, rows.row(from), sizeof(float) * static_cast<std::size_t>(rows.variables));
  }
  return records;
}

// Called before every clustering, possibly from several threads at once; checking cancel first
// stops the work at the next clustering without counting it.
void count_one(ValidityProgress& progress) {
  if (progress.cancel.load()) throw ValidityCancelled();
  ++progress.done;
}

}  // namespace

int validity_start_code(const RunControl& run) {
  // Replication 0's choice stands for the run; at least one replication is passed even when the
  // run sets none.
  const int code = choose_start_strategy(run.start_strategy, 0, std::max<int>(1, run.replications));
  return code == START_A_PRIORI ? START_DISTANCE_BASED : code;
}

std::vector<int> cluster_once(const DataRecords& data, int k, int start_code, const RunControl& run,
                              std::uint32_t random_seed) {
  auto tables = std::make_unique<ReplicationTables>();
  SerialSplitter serial;
  const StartRecords start{&data, data.count, data.count};
  // The distance-based start draws nothing, so random_seed is used only by the sampled
  // hierarchical and density-based starts.
  if (start_code == START_DISTANCE_BASED) {
    if (distance_based_centres(start, k, tables->centres, serial)) throw ValidityError("a start found no centres");
  } else {
    auto start_tables = std::make_unique<StartTables>();
    auto rows = std::make_unique<SampleTable>();
    EngineRandom random;
    random.seed(random_seed);
    const int sample_size = std::min(SAMPLE_SIZE, data.count);
    if (sample_respondents(start, sample_size, random, *start_tables, *rows)) {
      throw ValidityError("a start found no sample");
    }
    if (start_code == START_HIERARCHICAL) {
      hierarchical_centres(*rows, sample_size, data.variables, k, start_tables->pairs, tables->centres);
    } else {
      density_based_centres(*rows, sample_size, data.variables, k, start_tables->pairs, tables->centres);
    }
  }
  const ReclassifyInput input{&data, k, run.max_iterations, run.outlier_distance};
  // Reclassified like a replication, with the run's iteration limit and outlier distance, so these
  // clusterings can mark outliers as the run did.
  reclassify_replication(input, *tables, serial, [](const PassRecord&) { return true; });
  std::vector<int> clusters(static_cast<std::size_t>(data.count));
  for (std::size_t n = 0; n < clusters.size(); ++n) clusters[n] = tables->members[n];
  return clusters;
}

ValidityRecord check_validity(const RunControl& run, const DataRecords& data, const std::vector<RunSolution>& solutions,
                              const ValidityCheckOptions& options, ValidityProgress& progress) {
  if (solutions.empty()) throw ValidityError("the run has no solutions");
  // The rows view starts one float in, past each record's number slot, and steps by the record
  // stride.
  const RespondentRows rows{data.floats.data() + 1, data.count, data.variables, data.stride()};
  const int start_code = validity_start_code(run);
  const int max_k = solutions.back().clusters;
  const auto solution_of = [&](int k) -> const RunSolution* {
    for (const RunSolution& solution : solutions) {
      if (solution.clusters == k) return &solution;
    }
    return nullptr;
  };
  // At least one respondent; example: a share of 0.8 of 1003 respondents floors 802.4 to 802.
  const int subsample_size = std::max(1, static_cast<int>(std::floor(options.subsample_share * data.count)));
  // Data clusterings for k from 2 to max_k without a kept solution; example: max_k 6 with
  // solutions 3 and 6 gives 3 (k 2, 4, 5).
  const int missing_k = max_k - 1 - static_cast<int>(solutions.size());
  progress.total = options.reference_sets * (max_k - 1) + std::max(0, missing_k) +
                   options.subsamples * static_cast<int>(solutions.size());

  ValidityRecord record;
  record.respondents = data.count;
  record.seed = options.seed;
  record.start_code = start_code;

  // Sums of squares and the Calinski-Harabasz index of each solution; the silhouettes of all at once.
  std::vector<std::vector<int>> partitions;
  for (const RunSolution& solution : solutions) partitions.push_back(solution.members);
  const std::vector<SilhouetteRecord> silhouettes = average_silhouettes(
      rows, partitions, {.sample_size = options.silhouette_sample, .seed = options.seed, .threads = options.threads});
  for (std::size_t s = 0; s < solutions.size(); ++s) {
    const PartitionSpreadRecord spread = partition_spread(rows, solutions[s].members);
    ValiditySolutionFigures figures;
    figures.clusters = solutions[s].clusters;
    figures.within_ss = spread.within_ss;
    // An infinite index is kept as a flag, its figure left empty.
    if (spread.calinski_harabasz && std::isinf(*spread.calinski_harabasz)) {
      figures.calinski_harabasz_infinite = true;
    } else {
      figures.calinski_harabasz = spread.calinski_harabasz;
    }
    figures.silhouette = silhouettes[s].average;
    for (const ClusterSilhouetteRecord& cluster : silhouettes[s].clusters) {
      if (cluster.cluster < 1) continue;
      figures.segments.push_back({cluster.cluster, cluster.members, cluster.average, std::nullopt, ""});
    }
    record.solutions.push_back(figures);
  }
  // Every solution's silhouettes share one sample, so the first record speaks for all.
  record.silhouette_sampled = silhouettes.front().sampled;
  record.silhouette_respondents = silhouettes.front().sample_size;
  // The phase above counts no progress, so cancel is checked here once it is done.
  if (progress.cancel.load()) throw ValidityCancelled();

  // The gap statistic: the data's own solutions where the run has them.
  const GapClustering clustering = [&](const RespondentRows& set_rows, int k, int set) {
    // The data's own clustering of k is the kept solution when there is one, costing no progress
    // count; otherwise it is clustered like a reference set.
    if (set == GAP_DATA_SET) {
      if (const RunSolution* solution = solution_of(k)) return solution->members;
    }
    count_one(progress);
    const DataRecords records = records_of(set_rows, {});
    const std::uint64_t stream = REFERENCE_START_STREAMS + static_cast<std::uint64_t>(set + 1) * MAX_CLUSTERS + k;
    return cluster_once(records, k, start_code, run, start_seed(options.seed, stream));
  };
  const GapRecord gap = gap_statistic(rows, clustering,
                                      {.max_clusters = max_k, .reference_sets = options.reference_sets,
                                       .reference_size = options.reference_size, .seed = options.seed,
                                       .threads = options.threads});
  std::vector<GapRow> gap_rows = gap.rows;
  for (GapRow& row : gap_rows) {
    const RunSolution* solution = solution_of(row.k);
    // Only a positive best within sum of squares has a logarithm; other rows keep the gap
    // statistic's own figures.
    if (solution == nullptr || !solution->best_within_ss || !(*solution->best_within_ss > 0.0)) continue;
    const double best_log_w = std::log(*solution->best_within_ss);
    // Example: kept W 120 and best 110 lower log W by log(120/110), about 0.087, raising the gap
    // by the same; the standard error stays.
    if (best_log_w < row.log_w) {
      row.log_w = best_log_w;
      row.gap = row.reference_log_w - row.log_w;
    }
  }
  record.reference_sets = gap.reference_sets;
  record.reference_size = gap.reference_size;
  record.reference_sampled = gap.reference_sampled;
  for (const GapRow& row : gap_rows) {
    record.gap.push_back({row.k, row.log_w, row.reference_log_w, row.gap, row.standard_error});
  }
  // The chosen k is taken from the adjusted rows, not from the gap statistic's own.
  record.gap_k = gap_chosen_k(gap_rows);

  // The stability: each subsample clustered for every k, added up in subsample order.
  record.subsamples = options.subsamples;
  record.subsample_size = subsample_size;
  std::vector<StabilityTally> tallies;
  for (const RunSolution& solution : solutions) tallies.emplace_back(solution.members);
  // Subsamples are clustered in batches of twice the threads; each batch's results are kept until
  // all of it is done, then added in order.
  const int batch = std::max(1, options.threads) * 2;
  for (int first = 0; first < options.subsamples; first += batch) {
    const int count = std::min(batch, options.subsamples - first);
    std::vector<std::vector<std::vector<int>>> clusterings(static_cast<std::size_t>(count));
    detail::run_validity_parts(count, options.threads, [&](int part) {
      const int index = first + part;
      // The subsample is drawn from its own stream by index, so it is the same whatever thread
      // draws it.
      const std::vector<int> chosen =
          subsample_respondents(data.count, subsample_size, options.seed, static_cast<int>(SUBSAMPLE_STREAMS) + index);
      const DataRecords records = records_of(rows, chosen);
      for (const RunSolution& solution : solutions) {
        count_one(progress);
        const std::uint64_t stream =
            SUBSAMPLE_START_STREAMS + static_cast<std::uint64_t>(index) * MAX_CLUSTERS + solution.clusters;
        const std::vector<int> sub = cluster_once(records, solution.clusters, start_code, run,
                                                  start_seed(options.seed, stream));
        // Respondents outside the subsample are NOT_SHARED, so each clustering is indexed by the
        // full data's respondents, like the kept solution.
        std::vector<int> all(static_cast<std::size_t>(data.count), NOT_SHARED);
        for (std::size_t n = 0; n < chosen.size(); ++n) all[static_cast<std::size_t>(chosen[n])] = sub[n];
        clusterings[static_cast<std::size_t>(part)].push_back(std::move(all));
      }
    });
    for (const auto& subsample : clusterings) {
      // Added serially in subsample order, which keeps the tallies independent of the thread
      // count.
      for (std::size_t s = 0; s < tallies.size(); ++s) tallies[s].add(subsample[s]);
    }
  }
  for (std::size_t s = 0; s < tallies.size(); ++s) {
    const StabilityRecord stability = tallies[s].record();
    ValiditySolutionFigures& figures = record.solutions[s];
    figures.stability = stability.mean_adjusted_rand;
    for (const SegmentStabilityRecord& segment : stability.segments) {
      // Segments are matched by cluster number; a stability segment without a silhouette segment
      // is dropped.
      for (ValiditySegmentFigures& figure : figures.segments) {
        if (figure.cluster != segment.segment) continue;
        figure.jaccard = segment.mean_jaccard;
        figure.stability = segment_stability_mark(segment.stability);
      }
    }
  }
  return record;
}

}  // namespace korvan
