#include "engine/replication_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "console/screen.h"
#include "console/screen_pieces.h"
#include "engine/core/reclassification.h"
#include "engine/replication_progress.h"
#include "engine/run_file_checks.h"

namespace korvan {

namespace {

void compute_start(EngineState& engine, ClusteringSteps& steps, int code, int k) {
  const RunState& run = engine.run;
  EngineTables& tables = engine.tables;
  switch (code) {
    case START_DISTANCE_BASED:
      steps.start_distance_based(run, engine.settings, tables, k);
      break;
    case START_HIERARCHICAL:
      steps.draw_sample(run, tables);
      steps.start_hierarchical(run, tables, k);
      break;
    case START_DENSITY_BASED:
      steps.draw_sample(run, tables);
      steps.start_density_based(run, tables, k);
      break;
    case START_A_PRIORI:
      steps.start_a_priori(run, tables, k);
      break;
    default:
      break;
  }
}

void show_time_estimate(const EngineState& engine) {
  const auto elapsed = static_cast<std::int32_t>(engine.settings.clock() - engine.run.run_start);
  const double fraction = engine.run.work_done / engine.run.work_total;
  const double total_minutes = elapsed / fraction / 60.0;
  const double minutes_to_go = std::max(0.0, (1.0 - fraction) * total_minutes);
  set_cursor(1, 35);
  fill_attribute(ATTRIBUTE_REVERSE, 2, 35, 2, 75);
  screen_printf("Est Total Minutes:%5.1f; To Go:%5.1f", total_minutes, minutes_to_go);
}

// What one computed replication has reported so far, as its thread hands it to the driver.
struct Progress {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<PassRecord> passes;
  bool begun = false;
  bool done = false;
  ReclassifyResult result;
  std::exception_ptr error;
};

// The tasks a section gives the workers. When the section's replications are left, normally or
// by an error screen, the flag is set, so that the tasks still at work stop at their next pass
// and those not begun return at once, and every task is waited for before the section's tables
// go.
class SectionTasks {
 public:
  explicit SectionTasks(std::atomic<bool>& stop) : stop_(stop) {}
  SectionTasks(const SectionTasks&) = delete;
  SectionTasks& operator=(const SectionTasks&) = delete;
  ~SectionTasks() {
    stop_ = true;
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return unfinished_ == 0; });
  }

  void submit(ThreadPool& pool, std::function<void()> task) {
    {
      const std::lock_guard lock(mutex_);
      ++unfinished_;
    }
    pool.submit([this, task = std::move(task)] {
      if (!stop_.load()) task();
      const std::lock_guard lock(mutex_);
      if (--unfinished_ == 0) finished_.notify_all();
    });
  }

 private:
  std::atomic<bool>& stop_;
  std::mutex mutex_;
  std::condition_variable finished_;
  int unfinished_ = 0;
};

}  // namespace

std::shared_ptr<const DataRecords> records_for_reclassification(const RunState& run) {
  auto records = records_as_met(run.control.run_number, run.control.variables, run.respondents_present, run.data,
                                LOCATION_RECLASSIFY_OPEN, LOCATION_RECLASSIFY_RECORD);
  if (const auto* fault = std::get_if<RecordsFault>(&records)) data_file_error(fault->kind, fault->location);
  return std::get<std::shared_ptr<const DataRecords>>(std::move(records));
}

void run_replications(EngineState& engine, ClusteringSteps& steps, int k) {
  const RunControl& run = engine.run.control;
  const int replications = run.replications;
  if (replications <= 0) return;
  const auto count = static_cast<std::size_t>(replications);

  std::vector<int> codes(count);
  std::vector<std::size_t> source(count);
  std::vector<std::unique_ptr<ReplicationTables>> tables(count);
  std::size_t computed = 0;  // replications with tables of their own
  std::vector<Progress> progress(count);
  std::atomic<bool> stop{false};
  // The records in memory, when the run keeps them, are those the passes will read (the check
  // after the starts gives them back), so the passes may begin while later starts are drawn.
  const bool in_memory = engine.run.data && engine.run.data->count == engine.run.respondents_present &&
                         engine.run.data->variables == run.variables;
  ReclassifyInput input{in_memory ? engine.run.data.get() : nullptr, k, run.max_iterations, run.outlier_distance};
  // A replication's tables are made (and cleared) by the thread that computes it, from the
  // starting centres kept for it.
  std::vector<CentreTable> starts(count);
  const auto compute = [&](std::size_t u, WorkSplitter& split, const PassReport& also) {
    Progress& p = progress[u];
    try {
      tables[u] = std::make_unique<ReplicationTables>();
      tables[u]->centres = starts[u];
      const ReclassifyResult result = steps.reclassify(input, *tables[u], split, [&](const PassRecord& record) {
        {
          const std::lock_guard lock(p.mutex);
          p.passes.push_back(record);
        }
        p.changed.notify_all();
        return also(record) && !stop.load();
      });
      const std::lock_guard lock(p.mutex);
      p.result = result;
    } catch (...) {
      const std::lock_guard lock(p.mutex);
      p.error = std::current_exception();
    }
    {
      const std::lock_guard lock(p.mutex);
      p.done = true;
    }
    p.changed.notify_all();
  };

  // With one thread the driver computes each replication when its turn comes, showing its
  // passes as they end; with more, the batch's workers compute (workers of the section's own
  // where the batch has none) and the driver shows what they report. Every task is done with
  // before the tables it uses go.
  SerialSplitter serial;
  std::shared_ptr<const DataRecords> data;  // outlives the threads that read it
  std::optional<ThreadPool> own_workers;
  ThreadPool* pool = nullptr;
  SectionTasks tasks{stop};
  const auto submit = [&](std::size_t u) {
    progress[u].begun = true;
    tasks.submit(*pool, [&, u] { compute(u, *pool, [](const PassRecord&) { return true; }); });
  };
  const auto take_workers = [&] {
    pool = engine.settings.pool ? engine.settings.pool : &own_workers.emplace(engine.settings.threads);
  };
  if (engine.settings.threads > 1 && in_memory) take_workers();

  // Every start in replication order, before the first progress row: the starts alone draw
  // random numbers. The distance-based start draws none and reads the same file each time, so
  // its replications are all alike: the first is computed and the others take its result.
  std::optional<std::size_t> distance_based;
  for (int i = 0; i < replications; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    codes[slot] = choose_start_strategy(run.start_strategy, i, replications);
    engine.section.replicates[slot].start_code = static_cast<std::int16_t>(codes[slot]);
    if (codes[slot] == START_DISTANCE_BASED && distance_based) {
      source[slot] = *distance_based;
      continue;
    }
    compute_start(engine, steps, codes[slot], k);
    // The previous sections' figures for the run record are formed while the later starts are
    // drawn (not beside the first, which runs on every thread).
    if (i == 0) engine.run.objectives.release();
    source[slot] = computed;
    starts[computed] = engine.tables.centres;
    if (codes[slot] == START_DISTANCE_BASED) distance_based = source[slot];
    if (pool) submit(computed);
    ++computed;
  }

  data = records_for_reclassification(engine.run);
  if (!in_memory) {
    input.data = data.get();
    if (engine.settings.threads > 1) {
      take_workers();
      for (std::size_t u = 0; u < computed; ++u) submit(u);
    }
  }

  for (int i = 0; i < replications; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    if (!(i == 0 && k == run.min_clusters)) show_time_estimate(engine);
    show_replication_head(i, codes[slot]);
    Progress& p = progress[source[slot]];
    if (!p.begun) {
      p.begun = true;
      int pass = 0;
      bool end_key = false;
      compute(source[slot], serial, [&](const PassRecord& record) {
        show_pass_rows(record, pass++, run.outlier_distance);
        end_key = record.changed != 0 && end_key_pressed();
        return !end_key;
      });
      if (end_key) end_between_passes();
    } else {
      for (std::size_t shown = 0;;) {
        PassRecord record;
        {
          std::unique_lock lock(p.mutex);
          p.changed.wait(lock, [&] { return p.passes.size() > shown || p.done; });
          if (p.passes.size() <= shown) break;
          record = p.passes[shown];
        }
        show_pass_rows(record, static_cast<int>(shown++), run.outlier_distance);
        if (record.changed != 0 && end_key_pressed()) end_between_passes();
      }
    }
    ReclassifyResult result;
    {
      const std::lock_guard lock(p.mutex);
      if (p.error) std::rethrow_exception(p.error);
      result = p.result;
    }
    show_iterations(i, result.iterations);
    auto bytes = membership_bytes(data->count, tables[source[slot]]->members);
    write_group_file(i, data->count, *bytes);
    engine.section.replications.push_back(std::move(bytes));
    engine.section.replicates[slot].smallest_cluster = result.smallest_cluster;
    engine.section.figures.replications.push_back({codes[slot], result.iterations, result.smallest_cluster, std::nullopt});
    engine.section.final_centres.push_back(tables[source[slot]]->centres);
    engine.section.final_thresholds.push_back(result.outlier_threshold);
    engine.run.work_done += k;
  }
  engine.run.objectives.begin(data, engine.section.replications, run.start_strategy == 1 && replications > 1,
                              engine.section.figures, engine.run.record.sections.size(), engine.settings.threads);
  // The run's last section has no starts to follow it: its figures are formed beside its profile.
  if (k >= run.max_clusters) engine.run.objectives.release();
  // The centres of the last replication stay, as after the passes of a single thread.
  engine.tables.centres = tables[source[static_cast<std::size_t>(replications - 1)]]->centres;
}

}  // namespace korvan
