#include "engine/replication_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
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

// Whether the run keeps its records in memory, as the passes will read them.
bool records_kept(const RunState& run) {
  return run.data && run.data->count == run.respondents_present && run.data->variables == run.control.variables;
}

// One section's replications: their starts, tables and what each has reported, and the tasks
// that compute them on the workers (declared last, so that they are waited for before the rest
// goes).
class SectionWork {
 public:
  SectionWork(const RunControl& run, const DataRecords* in_memory, int clusters, ClusteringSteps& steps, ThreadPool* pool)
      : k(clusters),
        codes(static_cast<std::size_t>(run.replications)),
        source(codes.size()),
        starts(codes.size()),
        tables(codes.size()),
        progress(codes.size()),
        input{in_memory, clusters, run.max_iterations, run.outlier_distance},
        steps_(steps),
        pool_(pool) {}
  SectionWork(const SectionWork&) = delete;
  SectionWork& operator=(const SectionWork&) = delete;

  // Whether replication `slot` of start `code` needs a start of its own: the distance-based
  // start draws no random number and reads the same records each time, so its replications are
  // all alike; the first is computed and the others take its result.
  bool needs_start(std::size_t slot, int code) {
    codes[slot] = code;
    if (code == START_DISTANCE_BASED && distance_based) {
      source[slot] = *distance_based;
      return false;
    }
    return true;
  }
  // The start of replication `slot`, given to the workers when there are any.
  void add_start(std::size_t slot, const CentreTable& centres) {
    source[slot] = computed;
    starts[computed] = centres;
    if (codes[slot] == START_DISTANCE_BASED) distance_based = computed;
    if (pool_) submit(computed);
    ++computed;
  }
  void use_workers(ThreadPool* pool) { pool_ = pool; }
  void submit(std::size_t u) {
    progress[u].begun = true;
    tasks_.submit(*pool_, [this, u] { compute(u, *pool_, [](const PassRecord&) { return true; }); });
  }
  // A replication's tables are made (and cleared) by the thread that computes it, from the
  // starting centres kept for it.
  void compute(std::size_t u, WorkSplitter& split, const PassReport& also) {
    Progress& p = progress[u];
    try {
      tables[u] = std::make_unique<ReplicationTables>();
      tables[u]->centres = starts[u];
      const ReclassifyResult result = steps_.reclassify(input, *tables[u], split, [&](const PassRecord& record) {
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
  }

  const int k;
  std::vector<int> codes;
  std::vector<std::size_t> source;
  std::vector<CentreTable> starts;
  std::vector<std::unique_ptr<ReplicationTables>> tables;
  std::vector<Progress> progress;
  std::size_t computed = 0;  // replications with tables of their own
  std::optional<std::size_t> distance_based;
  ReclassifyInput input;
  std::atomic<bool> stop{false};

 private:
  ClusteringSteps& steps_;
  ThreadPool* pool_;
  SectionTasks tasks_{stop};
};

// The next section begun while the one in hand is finished: its starts drawn in order on a
// thread of their own, with tables of their own seeded as the section's would be (the starts'
// random numbers come from the run number alone), each replication given to the workers as its
// start is drawn. A start that meets a fault, or a data file that holds another number of
// records when the section's turn comes, drops it all: the section then draws its starts in its
// turn, where a fault shows its screen.
struct SectionAhead {
  std::unique_ptr<SectionWork> work;
  std::unique_ptr<EngineTables> tables = std::make_unique<EngineTables>();
  std::optional<int> in_file;  // the complete records the starts saw in the data file
  bool failed = false;
  std::thread drawer;

  ~SectionAhead() {
    if (work) work->stop = true;
    if (drawer.joinable()) drawer.join();
  }
};

void begin_ahead(EngineState& engine, ClusteringSteps& steps, int k) {
  const RunControl& run = engine.run.control;
  engine.run.ahead.reset();
  if (k > run.max_clusters || !engine.settings.pool || !steps.draws_starts_ahead()) return;
  if (!records_kept(engine.run)) return;
  auto ahead = std::make_shared<SectionAhead>();
  ahead->work = std::make_unique<SectionWork>(run, engine.run.data.get(), k, steps, engine.settings.pool);
  ahead->tables->random.seed(static_cast<std::uint32_t>(run.run_number));
  SectionAhead& a = *ahead;
  a.drawer = std::thread([&a, &engine, &steps, k] {
    const RunControl& control = engine.run.control;
    for (int i = 0; i < control.replications; ++i) {
      const auto slot = static_cast<std::size_t>(i);
      if (!a.work->needs_start(slot, choose_start_strategy(control.start_strategy, i, control.replications))) continue;
      std::optional<int> in_file;
      if (a.work->stop.load() ||
          !steps.start_ahead(engine.run, engine.settings, *a.tables, a.work->codes[slot], k, in_file) ||
          (i > 0 && in_file != a.in_file)) {
        a.failed = true;
        return;
      }
      a.in_file = in_file;
      a.work->add_start(slot, a.tables->centres);
    }
  });
  engine.run.ahead = std::move(ahead);
}

// The section begun ahead, when it is this one and still holds.
std::unique_ptr<SectionWork> take_ahead(EngineState& engine, ClusteringSteps& steps, int k) {
  auto ahead = std::static_pointer_cast<SectionAhead>(std::move(engine.run.ahead));
  engine.run.ahead.reset();
  if (!ahead) return nullptr;
  ahead->drawer.join();
  if (ahead->failed || ahead->work->k != k || ahead->in_file != steps.data_file_records(engine.run)) return nullptr;
  // The section goes on drawing random numbers where its starts left off (the choice among
  // replications breaks ties with them).
  engine.tables.random = ahead->tables->random;
  return std::move(ahead->work);
}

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

  // The records in memory, when the run keeps them, are those the passes will read (the check
  // after the starts gives them back), so the passes may begin while later starts are drawn.
  const bool in_memory = records_kept(engine.run);
  // With one thread the driver computes each replication when its turn comes, showing its
  // passes as they end; with more, the batch's workers compute (workers of the section's own
  // where the batch has none) and the driver shows what they report. Every task is done with
  // before the tables it uses go.
  SerialSplitter serial;
  std::shared_ptr<const DataRecords> data;  // outlives the threads that read it
  std::optional<ThreadPool> own_workers;
  const auto workers = [&] {
    return engine.settings.pool ? engine.settings.pool : &own_workers.emplace(engine.settings.threads);
  };
  std::unique_ptr<SectionWork> work = take_ahead(engine, steps, k);
  if (work) {
    for (int i = 0; i < replications; ++i) {
      engine.section.replicates[static_cast<std::size_t>(i)].start_code =
          static_cast<std::int16_t>(work->codes[static_cast<std::size_t>(i)]);
    }
    engine.run.objectives.release();
  } else {
    work = std::make_unique<SectionWork>(run, in_memory ? engine.run.data.get() : nullptr, k, steps,
                                         engine.settings.threads > 1 && in_memory ? workers() : nullptr);
    // Every start in replication order, before the first progress row: the starts alone draw
    // random numbers.
    for (int i = 0; i < replications; ++i) {
      const auto slot = static_cast<std::size_t>(i);
      const int code = choose_start_strategy(run.start_strategy, i, replications);
      engine.section.replicates[slot].start_code = static_cast<std::int16_t>(code);
      if (!work->needs_start(slot, code)) continue;
      compute_start(engine, steps, code, k);
      // The previous sections' figures for the run record are formed while the later starts
      // are drawn (not beside the first, which runs on every thread).
      if (i == 0) engine.run.objectives.release();
      work->add_start(slot, engine.tables.centres);
    }
  }
  // The next section is begun while this one's replications end and it is chosen and profiled.
  begin_ahead(engine, steps, k + 1);

  data = records_for_reclassification(engine.run);
  if (!in_memory) {
    work->input.data = data.get();
    if (engine.settings.threads > 1) {
      work->use_workers(workers());
      for (std::size_t u = 0; u < work->computed; ++u) work->submit(u);
    }
  }

  for (int i = 0; i < replications; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    if (!(i == 0 && k == run.min_clusters)) show_time_estimate(engine);
    show_replication_head(i, work->codes[slot]);
    const std::size_t u = work->source[slot];
    Progress& p = work->progress[u];
    if (!p.begun) {
      p.begun = true;
      int pass = 0;
      bool end_key = false;
      work->compute(u, serial, [&](const PassRecord& record) {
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
    auto bytes = membership_bytes(data->count, work->tables[u]->members);
    write_group_file(i, data->count, *bytes);
    engine.section.replications.push_back(std::move(bytes));
    engine.section.replicates[slot].smallest_cluster = result.smallest_cluster;
    engine.section.figures.replications.push_back({work->codes[slot], result.iterations, result.smallest_cluster, std::nullopt});
    engine.section.final_centres.push_back(work->tables[u]->centres);
    engine.section.final_thresholds.push_back(result.outlier_threshold);
    engine.run.work_done += k;
  }
  engine.run.objectives.begin(data, engine.section.replications, run.start_strategy == 1 && replications > 1,
                              engine.section.figures, engine.run.record.sections.size(), engine.settings.threads);
  // The run's last section has no starts to follow it: its figures are formed beside its profile.
  if (k >= run.max_clusters) engine.run.objectives.release();
  // The centres of the last replication stay, as after the passes of a single thread.
  engine.tables.centres = work->tables[work->source[static_cast<std::size_t>(replications - 1)]]->centres;
}

}  // namespace korvan
