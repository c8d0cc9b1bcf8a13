// The engine at several thread counts: every report, respondent file, solutions file, group file
// and id file must be the same bytes whatever the count.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "console/console_session.h"
#include "formats/control_file.h"
#include "engine/batch_driver.h"
#include "engine/engine_steps.h"
#include "formats/file_names.h"
#include "formats/initial_solution_file.h"
#include "formats/labels_file.h"
#include "test_support.h"
#include "tools/batch_writer.h"

namespace korvan {
namespace {

using namespace testing;
using Files = std::map<std::string, std::string>;

constexpr std::time_t MONDAY_MORNING = 1796634303;

// The engine's own steps, keeping a copy of the temporary files before the batch deletes them:
// the group files once a section's replications are done, the id file once it is renumbered.
class KeepingSteps final : public ClusteringSteps {
 public:
  explicit KeepingSteps(Files& kept) : kept_(kept) {}
  void start_distance_based(const RunState& run, const EngineSettings& settings, EngineTables& tables,
                            int k) override {
    inner_.start_distance_based(run, settings, tables, k);
  }
  void draw_sample(const RunState& run, EngineTables& tables) override { inner_.draw_sample(run, tables); }
  void start_hierarchical(const RunState& run, EngineTables& tables, int k) override {
    inner_.start_hierarchical(run, tables, k);
  }
  void start_density_based(const RunState& run, EngineTables& tables, int k) override {
    inner_.start_density_based(run, tables, k);
  }
  void start_a_priori(const RunState& run, EngineTables& tables, int k) override {
    inner_.start_a_priori(run, tables, k);
  }
  bool draws_starts_ahead() const override { return inner_.draws_starts_ahead(); }
  bool start_ahead(const RunState& run, const EngineSettings& settings, EngineTables& tables, int code, int k,
                   std::optional<int>& in_file) override {
    return inner_.start_ahead(run, settings, tables, code, k, in_file);
  }
  std::optional<int> data_file_records(const RunState& run) override { return inner_.data_file_records(run); }
  ReclassifyResult reclassify(const ReclassifyInput& input, ReplicationTables& tables, WorkSplitter& split,
                              const PassReport& report) override {
    return inner_.reclassify(input, tables, split, report);
  }
  int choose_replicate(RunState& run, BatchPages& pages, EngineTables& tables, SectionState& section,
                       int k) override {
    return inner_.choose_replicate(run, pages, tables, section, k);
  }
  void adopt_replicate(RunState& run, const SectionState& section, int k, int chosen) override {
    for (int i = 1; i <= run.control.replications; ++i) keep(run, k, group_file_name(i));
    inner_.adopt_replicate(run, section, k, chosen);
  }
  void relabel_solution(RunState& run, int k) override { inner_.relabel_solution(run, k); }
  int profile_clusters(RunState& run, BatchPages& pages, SectionState& section, const EngineSettings& settings,
                       int k) override {
    keep(run, k, id_file_name(k));
    return inner_.profile_clusters(run, pages, section, settings, k);
  }
  void save_respondent_ids(const RunState& run) override { inner_.save_respondent_ids(run); }
  void tabulate_solutions(RunState& run, BatchPages& pages) override { inner_.tabulate_solutions(run, pages); }

 private:
  void keep(const RunState& run, int k, const std::string& name) {
    kept_["run " + std::to_string(run.control.run_number) + " k " + std::to_string(k) + " " + name] = read_file(name);
  }
  EngineSteps inner_;
  Files& kept_;
};

// Runs the batch whose input files are given in a fresh folder with `threads` threads; returns
// every file the batch left and the temporary files it kept.
Files run_at(const Files& inputs, int threads) {
  TempFolder folder;
  for (const auto& [name, bytes] : inputs) write_file(name, bytes);
  install_console_backend(make_headless_backend());
  auto engine = std::make_unique<EngineState>();
  engine->settings.argument_count = 2;
  engine->settings.clock = [] { return MONDAY_MORNING; };
  engine->settings.threads = threads;
  Files out;
  KeepingSteps steps(out);
  int status = -1;
  try {
    status = run_batch(*engine, steps);
  } catch (const ProgramEnd& end) {
    status = 100 + end.status;
  }
  install_console_backend(nullptr);
  EXPECT_EQ(status, 0) << threads << " threads";
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (!inputs.contains(name)) out[name] = read_file(name);
  }
  return out;
}

void expect_same_at_every_count(const Files& inputs, std::size_t least_files) {
  const Files single = run_at(inputs, 1);
  EXPECT_GE(single.size(), least_files);
  for (int threads : {2, 3, 8}) {
    const Files several = run_at(inputs, threads);
    ASSERT_EQ(several.size(), single.size()) << threads << " threads";
    for (const auto& [name, bytes] : single) {
      const auto found = several.find(name);
      ASSERT_NE(found, several.end()) << name << " missing at " << threads << " threads";
      EXPECT_TRUE(found->second == bytes) << name << " differs at " << threads << " threads";
    }
  }
}

Files committed_fixture() {
  Files inputs;
  for (const char* name : {"control.00", "clusdat.01", "labels.01", "clusdat.02", "labels.02", "clusinit.02", "clusdat.03", "labels.03"}) {
    inputs[name] = read_file(std::string(KORVAN_FIXTURES) + "/engine_batch/" + name);
  }
  return inputs;
}

// Five runs of 3000 respondents in six loose groups, k 2 to 10, ten replications, outliers on,
// one run for each start strategy (run 5, from an initial solution file, has one replication,
// whose passes alone share the threads).
Files generated_batch() {
  constexpr int RESPONDENTS = 3000;
  constexpr int VARIABLES = 7;
  std::uint32_t state = 2024;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  };
  std::vector<RespondentRecord> records;
  std::vector<InitialSolutionEntry> initial;
  for (int r = 0; r < RESPONDENTS; ++r) {
    RespondentRecord record{70000 + r, {}};
    for (int v = 0; v < VARIABLES; ++v) {
      record.values.push_back(static_cast<float>((r * 7 + v) % 6) * 1.3f + next() * 4.0f - 2.0f);
    }
    records.push_back(record);
    InitialSolutionEntry entry{70000 + r, {}};
    for (int k = 2; k <= 10; ++k) entry.groups.push_back(static_cast<std::int16_t>(r % 17 == 0 ? 0 : r % k + 1));
    initial.push_back(entry);
  }
  std::vector<std::string> labels;
  for (int v = 1; v <= VARIABLES; ++v) labels.push_back("Variable " + std::to_string(v));

  Files inputs;
  std::vector<RunControl> runs;
  for (int strategy = 1; strategy <= 5; ++strategy) {
    RunControl run = default_run(strategy, "Strategy " + std::to_string(strategy), RESPONDENTS, VARIABLES);
    run.min_clusters = 2;
    run.max_clusters = 10;
    run.replications = static_cast<std::int16_t>(strategy == 5 ? 1 : 10);  // 5 takes one
    run.start_strategy = static_cast<std::int16_t>(strategy);
    run.max_iterations = 25;
    run.outlier_distance = 3;
    run.min_cluster_size = 20;
    runs.push_back(run);
    inputs[data_file_name(strategy)] = data_file_bytes(plain_data_header(VARIABLES), records);
    inputs[labels_file_name(strategy)] = labels_file_text(labels);
  }
  inputs["clusinit.05"] = initial_solution_text(initial);
  inputs["control.00"] = control_file_text(runs);
  return inputs;
}

TEST(EngineThreads, CommittedFixtureGivesTheSameBytesAtEveryThreadCount) {
  expect_same_at_every_count(committed_fixture(), 12);
}

TEST(EngineThreads, EveryStartStrategyGivesTheSameBytesAtEveryThreadCount) {
  // Per run: clusout, summary, respid, solutions; 9 sections of 10 group files (1 in run 5) and
  // an id file.
  expect_same_at_every_count(generated_batch(), 4 * (4 + 9 * 11) + 4 + 9 * 2);
}

// End between passes stops the threads at work and ends the program without the section's
// choice, whatever the count.
TEST(EngineThreads, EndBetweenPassesEndsTheProgramWithThreadsAtWork) {
  TempFolder folder;
  for (const auto& [name, bytes] : generated_batch()) write_file(name, bytes);
  auto backend = std::make_unique<TestBackend>();
  backend->type_ahead(KEY_END);
  install_console_backend(std::move(backend));
  auto engine = std::make_unique<EngineState>();
  engine->settings.argument_count = 2;
  engine->settings.threads = 4;
  EngineSteps steps;
  EXPECT_EQ(ending_status([&] { run_batch(*engine, steps); }), 0);
  install_console_backend(nullptr);
  EXPECT_FALSE(file_exists(id_file_name(2)));
  EXPECT_FALSE(file_exists(respid_file_name(1)));
}

}  // namespace
}  // namespace korvan
