// Speed of the clustering core at the top of the engine's range: 32000 respondents, 300
// variables, 10 clusters, on generated data in a scratch folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "formats/data_file.h"
#include "engine/engine_fail.h"
#include "engine/core/nearest_centre_variants.h"
#include "engine/core/profile_statistics.h"
#include "engine/core/reclassification.h"
#include "engine/core/replication_objectives.h"
#include "engine/start_steps.h"
#include "tools/batch_writer.h"

namespace {

using namespace korvan;

constexpr int RESPONDENTS = 32000;
constexpr int VARIABLES = 300;
constexpr int CLUSTERS = 10;

// A scratch folder holding clusdat.01, made once for all benchmarks.
struct BenchData {
  std::filesystem::path folder;
  std::unique_ptr<EngineState> engine = std::make_unique<EngineState>();

  BenchData() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvan-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    std::filesystem::current_path(folder);
    std::vector<RespondentRecord> records;
    std::uint32_t state = 7;
    for (int r = 0; r < RESPONDENTS; ++r) {
      RespondentRecord record{r + 1, {}};
      record.values.reserve(VARIABLES);
      for (int v = 0; v < VARIABLES; ++v) {
        state = state * 1664525u + 1013904223u;
        record.values.push_back(static_cast<float>(r % CLUSTERS) + static_cast<float>(state >> 8) / 16777216.0f * 4.0f);
      }
      records.push_back(std::move(record));
    }
    write_file("clusdat.01", data_file_bytes(plain_data_header(VARIABLES), records));
    engine->run.control = default_run(1, "Bench", RESPONDENTS, VARIABLES);
    engine->run.control.outlier_distance = 3;
    engine->run.respondents_present = RESPONDENTS;
    engine->run.sample_size = SAMPLE_SIZE;
    // The records in memory, read once, as the run checks keep them for every pass and start.
    engine->run.data = std::get<std::shared_ptr<const DataRecords>>(records_as_met(1, VARIABLES, RESPONDENTS, nullptr, 0, 0));
  }
  ~BenchData() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

BenchData& data() {
  static BenchData instance;
  return instance;
}


// One pass without the starting centres, on the records in memory as the engine keeps them:
// the N x k x V distances of the first pass (which measures them all, pruned or not) and the
// centre sums.
void BM_ReclassificationPassOnly(benchmark::State& state) {
  EngineState& engine = *data().engine;
  engine.run.control.max_iterations = 1;
  start_distance_based(engine.run, engine.settings, engine.tables, CLUSTERS);
  const CentreTable start = engine.tables.centres;
  const auto tables = std::make_unique<ReplicationTables>();
  SerialSplitter serial;
  const DataRecords& records = *engine.run.data;
  for (auto _ : state) {
    tables->centres = start;
    const ReclassifyInput input{&records, CLUSTERS, engine.run.control.max_iterations, engine.run.control.outlier_distance};
    benchmark::DoNotOptimize(reclassify_replication(input, *tables, serial, [](const PassRecord&) { return true; }));
  }
  state.counters["ns_per_respondent_centre_variable"] = benchmark::Counter(
      static_cast<double>(RESPONDENTS) * CLUSTERS * VARIABLES,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Whole replications from the distance-based start, pruned (1) or plain (0), until they
// settle: the time per pass and the distances a pass computes.
void BM_ReplicationPasses(benchmark::State& state) {
  EngineState& engine = *data().engine;
  const int k = static_cast<int>(state.range(0));
  const bool pruned = state.range(1) != 0;
  start_distance_based(engine.run, engine.settings, engine.tables, k);
  const CentreTable start = engine.tables.centres;
  const auto tables = std::make_unique<ReplicationTables>();
  SerialSplitter serial;
  ReclassifyInput input{engine.run.data.get(), k, 100, engine.run.control.outlier_distance};
  input.search = pruned ? PassSearch::PRUNED : PassSearch::PLAIN;
  long passes = 0;
  long distances = 0;
  for (auto _ : state) {
    tables->centres = start;
    reclassify_replication(input, *tables, serial, [&](const PassRecord& record) {
      ++passes;
      distances += record.distances;
      return true;
    });
  }
  state.counters["passes"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
  state.counters["seconds_per_pass"] =
      benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["distances_per_pass"] = static_cast<double>(distances) / static_cast<double>(passes);
}

// The floor of a pruned pass, whose bounds rule out every other centre: each respondent's
// distance to its own centre (here centre n % k of the distance-based start) and the centre sums
// in file order, on the records in memory, k = 10.
void BM_PrunedPassFloor(benchmark::State& state) {
  EngineState& engine = *data().engine;
  start_distance_based(engine.run, engine.settings, engine.tables, CLUSTERS);
  const DataRecords& records = *engine.run.data;
  constexpr int BLOCK = 256;
  const float* rows[BLOCK];
  const float* own[BLOCK];
  double distance[BLOCK];
  const auto sums = std::make_unique<CentreTable>();
  for (auto _ : state) {
    for (auto& row : *sums) std::fill(row.begin(), row.begin() + VARIABLES, 0.0f);
    for (int start = 0; start < RESPONDENTS; start += BLOCK) {
      for (int n = 0; n < BLOCK; ++n) {
        rows[n] = records.values(start + n);
        own[n] = engine.tables.centres[static_cast<std::size_t>((start + n) % CLUSTERS)].data();
      }
      nearest_centre_variants::own_centre_distances_with(nearest_centre_variants::chosen(), rows, own, BLOCK,
                                                         VARIABLES, distance);
      benchmark::DoNotOptimize(distance);
      // Four variables to an instruction, as the pass adds them; each sum one addition per
      // respondent in file order.
      using Floats4 = float __attribute__((vector_size(16)));
      for (int n = 0; n < BLOCK; ++n) {
        float* sum = (*sums)[static_cast<std::size_t>((start + n) % CLUSTERS)].data();
        for (int v = 0; v + 4 <= VARIABLES; v += 4) {
          Floats4 a;
          Floats4 b;
          std::memcpy(&a, sum + v, sizeof a);
          std::memcpy(&b, rows[n] + v, sizeof b);
          a += b;
          std::memcpy(sum + v, &a, sizeof a);
        }
      }
    }
    benchmark::DoNotOptimize(sums->data());
  }
}

// The floor a pass is measured against: reading the file's bytes, and the distance arithmetic
// on values already in memory.
void BM_FloorReadFile(benchmark::State& state) {
  data();
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    std::FILE* file = std::fopen("clusdat.01", "rb");
    std::size_t total = 0;
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) total += got;
    std::fclose(file);
    benchmark::DoNotOptimize(total);
    state.counters["MB"] = static_cast<double>(total) / 1e6;
  }
}

void BM_FloorDistanceArithmetic(benchmark::State& state) {
  EngineState& engine = *data().engine;
  start_distance_based(engine.run, engine.settings, engine.tables, CLUSTERS);
  constexpr int BLOCK = 256;
  static float values[BLOCK][MAX_VARIABLES];
  for (int i = 0; i < BLOCK; ++i) {
    for (int v = 0; v < VARIABLES; ++v) values[i][v] = static_cast<float>((i * 31 + v) % 17);
  }
  std::int16_t nearest[BLOCK];
  double distance[BLOCK];
  for (auto _ : state) {
    for (int start = 0; start < RESPONDENTS; start += BLOCK) {
      nearest_centres(engine.tables.centres, CLUSTERS, VARIABLES, &values[0][0], BLOCK, MAX_VARIABLES, nearest, distance);
      benchmark::DoNotOptimize(distance);
    }
  }
  state.counters["ns_per_respondent_centre_variable"] = benchmark::Counter(
      static_cast<double>(RESPONDENTS) * CLUSTERS * VARIABLES,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}


// The sample of the hierarchical and density-based starts, drawn from the records in memory.
void BM_DrawSample(benchmark::State& state) {
  EngineState& engine = *data().engine;
  engine.tables.random.seed(1);
  for (auto _ : state) draw_sample(engine.run, engine.tables);
}

void BM_HierarchicalStart(benchmark::State& state) {
  EngineState& engine = *data().engine;
  engine.tables.random.seed(1);
  draw_sample(engine.run, engine.tables);
  const SampleTable sample = engine.tables.sample_rows;
  for (auto _ : state) {
    engine.tables.sample_rows = sample;
    start_hierarchical(engine.run, engine.tables, CLUSTERS);
  }
}

void BM_DensityStart(benchmark::State& state) {
  EngineState& engine = *data().engine;
  engine.tables.random.seed(1);
  draw_sample(engine.run, engine.tables);
  for (auto _ : state) start_density_based(engine.run, engine.tables, CLUSTERS);
}

// The run record's sums of squares and agreements of one section: ten replications at k = 6, five
// of them distinct (each pair alike, as replications that settle on one solution are), one
// respondent in fifty an outlier in every other one; on 1 and 8 threads.
void BM_ReplicationObjectives(benchmark::State& state) {
  const DataRecords& records = *data().engine->run.data;
  constexpr int REPLICATIONS = 10;
  constexpr int K = 6;
  ReplicationMembers members;
  std::uint32_t seed = 11;
  for (int r = 0; r < REPLICATIONS; ++r) {
    members.push_back(std::make_unique<MembershipArea>());
    MembershipArea& area = *members.back();
    for (int n = 0; n < RESPONDENTS; ++n) {
      seed = seed * 1664525u + 1013904223u;
      const bool outlier = r / 2 % 2 == 1 && n % 50 == 0;
      area[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(
          MEMBER_BASE + (outlier ? 0 : 1 + (n % CLUSTERS + (seed >> 28) % 2 * (r / 2)) % K));
    }
    if (r % 2 == 1) area = *members[static_cast<std::size_t>(r - 1)];
  }
  for (auto _ : state) {
    SectionFigures section;
    section.replications.resize(REPLICATIONS);
    record_replication_objectives(records, members, false, section, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(section.best_within_ss);
  }
}

// The profile's two passes (the clusters' sums, lowest and highest; the squares about the
// means) at k = 6, one respondent in fifty an outlier; on 1 and 8 threads.
void BM_ProfilePasses(benchmark::State& state) {
  const DataRecords& records = *data().engine->run.data;
  constexpr int K = 6;
  MembershipArea members{};
  for (int n = 0; n < RESPONDENTS; ++n) {
    members[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(MEMBER_BASE + (n % 50 == 0 ? 0 : 1 + n % K));
  }
  const ProfileInput input{&records, &members, RESPONDENTS, VARIABLES, K, static_cast<int>(state.range(0))};
  const auto stats = std::make_unique<ProfileStatistics>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(accumulate_cluster_sums(input, *stats));
    accumulate_within_squares(input, *stats);
  }
}

// The distance-based start at k = 6 on the records in memory, on 1 and 8 threads.
void BM_DistanceBasedStart(benchmark::State& state) {
  EngineState& engine = *data().engine;
  const int threads = static_cast<int>(state.range(0));
  std::optional<ThreadPool> workers;
  EngineSettings settings;
  settings.threads = threads;
  if (threads > 1) settings.pool = &workers.emplace(threads);
  for (auto _ : state) start_distance_based(engine.run, settings, engine.tables, 6);
}

}  // namespace

BENCHMARK(BM_ReclassificationPassOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplicationPasses)
    ->ArgNames({"k", "pruned"})
    ->ArgsProduct({{2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PrunedPassFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorDistanceArithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HierarchicalStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DensityStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DistanceBasedStart)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProfilePasses)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplicationObjectives)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
