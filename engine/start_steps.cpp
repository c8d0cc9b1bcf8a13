#include "engine/start_steps.h"

#include <sys/stat.h>

#include <bit>
#include <memory>

#include "engine/data_file.h"
#include "engine/engine_fail.h"
#include "engine/run_checks.h"

namespace korvan {

namespace {

// The complete records "clusdat.%02d" holds now, as a read from its start would meet them;
// nothing when it cannot be opened as a pass opens it.
std::optional<int> complete_records_in_file(int run_number, int variables) {
  DataFile file;
  if (!file.open(run_number)) return std::nullopt;
  struct stat status {};
  if (::fstat(::fileno(file.stream()), &status) != 0 || status.st_size < DATA_HEADER_BYTES) return 0;
  const auto record_bytes = static_cast<std::uintmax_t>(4 + 4 * variables);
  const auto records = (static_cast<std::uintmax_t>(status.st_size) - DATA_HEADER_BYTES) / record_bytes;
  return static_cast<int>(std::min<std::uintmax_t>(records, MAX_RESPONDENTS));
}

// The run's records as the run checks kept them; when the engine holds none for this run, the
// complete records the file holds now, up to N.
std::shared_ptr<const DataRecords> records_in_memory(const EngineState& engine) {
  const int n = engine.run.respondents_present;
  const int variables = engine.run.control.variables;
  if (engine.run.data && engine.run.data->count == n && engine.run.data->variables == variables) return engine.run.data;
  auto table = std::make_shared<DataRecords>();
  table->variables = variables;
  DataFile file;
  DataFileHeader header;
  if (!file.open(engine.run.control.run_number) || !file.read_data_header(header)) return table;
  std::vector<float> values(static_cast<std::size_t>(variables));
  std::int32_t respondent_id = 0;
  while (table->count < n && file.read_respondent(variables, values.data(), respondent_id) == 1) {
    table->floats.push_back(std::bit_cast<float>(respondent_id));
    table->floats.insert(table->floats.end(), values.begin(), values.end());
    ++table->count;
  }
  return table;
}

// What a start reads: the records in memory, and how many the file still holds.
struct GatheredRecords {
  std::shared_ptr<const DataRecords> records;
  StartRecords view;

  explicit GatheredRecords(const EngineState& engine)
      : records(records_in_memory(engine)),
        view{records.get(), engine.run.respondents_present,
             complete_records_in_file(engine.run.control.run_number, engine.run.control.variables)} {}
};

// "clusinit.%02d" as the a priori start reads it.
class InitialSolutionFileWords final : public InitialSolutionWords {
 public:
  explicit InitialSolutionFileWords(InitialSolutionFile& file) : file_(file) {}
  std::optional<std::int32_t> next_respondent_number() override { return file_.next_respondent_number(); }
  GroupWord next_group(std::int16_t& group) override { return file_.next_group(group); }

 private:
  InitialSolutionFile& file_;
};

void show_if_failed(StartStep step, const std::optional<StartError>& error) {
  if (error) show_start_error(step, *error);
}

}  // namespace

int start_error_location(StartStep step, StartFault fault) {
  const bool opening = fault == StartFault::NO_DATA_FILE;
  switch (step) {
    case StartStep::DISTANCE_BASED:
      return opening ? LOCATION_DISTANCE_START_OPEN : LOCATION_DISTANCE_START_RECORD;
    case StartStep::SAMPLE:
      return LOCATION_SAMPLE_OPEN;
    case StartStep::A_PRIORI:
      return opening ? LOCATION_A_PRIORI_OPEN : LOCATION_A_PRIORI_RECORD;
  }
  return 0;
}

void show_start_error(StartStep step, const StartError& error) {
  const char* message = nullptr;
  const int location = start_error_location(step, error.fault);
  switch (error.fault) {
    case StartFault::NO_DATA_FILE:
      data_file_error(1, location);
    case StartFault::DATA_FILE_UNREADABLE:
      data_file_error(2, location);
    case StartFault::NO_INITIAL_SOLUTION:
      message = "NO CLUSINIT FILE IS AVAILABLE.";
      break;
    case StartFault::INITIAL_SOLUTION_UNREADABLE:
      message = "THERE IS AN ERROR READING THE CLUSINIT FILE.";
      break;
    case StartFault::RESPONDENT_NUMBERS_DIFFER:
      message = "RESPONDENT NUMBERS IN CLUSDAT and CLUSINIT DO NOT AGREE.";
      break;
    case StartFault::GROUP_OUT_OF_RANGE:
      message = "GROUP NUMBERS IN CLUSINIT ARE NOT WITHIN ACCEPTABLE RANGE.";
      break;
    case StartFault::EMPTY_GROUP:
      message = "SOME GROUP HAS NO MEMBERS IN CLUSINIT.";
      break;
  }
  // A fault without a message of its own still ends on the data-file screen.
  if (!message) data_file_error(2, location);
  engine_fail_boxed(11, 17, {{12, message}});
}

void start_distance_based(EngineState& engine, int k) {
  const GatheredRecords data(engine);
  if (engine.settings.threads > 1) {
    ThreadPool pool(engine.settings.threads - 1);
    show_if_failed(StartStep::DISTANCE_BASED, distance_based_centres(data.view, k, engine.tables.centres, pool));
  } else {
    SerialSplitter serial;
    show_if_failed(StartStep::DISTANCE_BASED, distance_based_centres(data.view, k, engine.tables.centres, serial));
  }
}

void draw_sample(EngineState& engine) {
  const GatheredRecords data(engine);
  show_if_failed(StartStep::SAMPLE, sample_respondents(data.view, engine.run.sample_size, engine.tables.random, engine.tables.start_tables, engine.tables.sample_rows));
}

void start_hierarchical(EngineState& engine, int k) {
  hierarchical_centres(engine.tables.sample_rows, engine.run.sample_size, engine.run.control.variables, k, engine.tables.start_tables.pairs,
                       engine.tables.centres);
}

void start_density_based(EngineState& engine, int k) {
  density_based_centres(engine.tables.sample_rows, engine.run.sample_size, engine.run.control.variables, k, engine.tables.start_tables.pairs,
                        engine.tables.centres);
}

void start_a_priori(EngineState& engine, int k) {
  const GatheredRecords data(engine);
  const RunControl& run = engine.run.control;
  InitialSolutionFile file;
  InitialSolutionFileWords words(file);
  const bool opened = file.open(run.run_number);
  show_if_failed(StartStep::A_PRIORI, a_priori_centres(data.view, opened ? &words : nullptr,
                                                       {run.variables, run.min_clusters, run.max_clusters}, k,
                                                       engine.tables.centres));
}

}  // namespace korvan
