#include "engine/start_steps.h"

#include <sys/stat.h>

#include <bit>
#include <memory>

#include "formats/data_file.h"
#include "engine/run_file_checks.h"
#include "engine/engine_fail.h"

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
  const int n = engine.respondents_present;
  const int variables = engine.run.variables;
  if (engine.data && engine.data->count == n && engine.data->variables == variables) return engine.data;
  auto table = std::make_shared<DataRecords>();
  table->variables = variables;
  DataFile file;
  DataFileHeader header;
  if (!file.open(engine.run.run_number) || !file.read_data_header(header)) return table;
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
        view{records.get(), engine.respondents_present,
             complete_records_in_file(engine.run.run_number, engine.run.variables)} {}
};

void show_if_failed(const std::optional<StartError>& error) {
  if (error) show_start_error(*error);
}

}  // namespace

void show_start_error(const StartError& error) {
  const char* message = nullptr;
  switch (error.fault) {
    case StartFault::NO_DATA_FILE:
      data_file_error(1, error.location_code);
    case StartFault::DATA_FILE_UNREADABLE:
      data_file_error(2, error.location_code);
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
  if (!message) data_file_error(2, error.location_code);
  engine_fail_boxed(11, 17, {{12, message}});
}

void start_distance_based(EngineState& engine, int k) {
  const GatheredRecords data(engine);
  if (engine.threads > 1) {
    ThreadPool pool(engine.threads - 1);
    show_if_failed(distance_based_centres(data.view, k, engine.centres, pool));
  } else {
    SerialSplitter serial;
    show_if_failed(distance_based_centres(data.view, k, engine.centres, serial));
  }
}

void draw_sample(EngineState& engine) {
  const GatheredRecords data(engine);
  show_if_failed(sample_respondents(data.view, engine.sample_size, engine.random, engine.start_tables, engine.sample_rows));
}

void start_hierarchical(EngineState& engine, int k) {
  hierarchical_centres(engine.sample_rows, engine.sample_size, engine.run.variables, k, engine.start_tables.pairs,
                       engine.centres);
}

void start_density_based(EngineState& engine, int k) {
  density_based_centres(engine.sample_rows, engine.sample_size, engine.run.variables, k, engine.start_tables.pairs,
                        engine.centres);
}

void start_a_priori(EngineState& engine, int k) {
  const GatheredRecords data(engine);
  show_if_failed(a_priori_centres(data.view, engine.run, k, engine.centres));
}

}  // namespace korvan
