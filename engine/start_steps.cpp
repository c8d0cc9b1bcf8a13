/*
 * Prepares the centres of each start of a run. GatheredRecords pairs the run's records (the kept
 * table when it matches the run, otherwise read anew from "clusdat.%02d" up to N) with the count
 * of complete records the file holds now, and each start reads that pair. A fault a start reports
 * becomes an error screen through show_start_error, except in start_quietly, which only returns
 * false. The hierarchical and density-based starts read tables.sample_rows, so a sample must be
 * drawn before them, as start_quietly does.
 */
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
  // The size comes from the opened stream's own descriptor, so it describes the file just opened.
  // A file that opens but is shorter than its header counts as zero records, not as unopenable.
  if (::fstat(::fileno(file.stream()), &status) != 0 || status.st_size < DATA_HEADER_BYTES) return 0;
  const auto record_bytes = static_cast<std::uintmax_t>(4 + 4 * variables);
  // Each record is a 4-byte respondent number and 4 bytes per variable. With 3 variables a record
  // is 16 bytes, so a file of the header and 40 bytes more counts 2 records; the trailing 8 bytes
  // of a cut record are dropped by the division.
  const auto records = (static_cast<std::uintmax_t>(status.st_size) - DATA_HEADER_BYTES) / record_bytes;
  // The cap at MAX_RESPONDENTS keeps the cast to int in range, whatever the file's size.
  return static_cast<int>(std::min<std::uintmax_t>(records, MAX_RESPONDENTS));
}

// The run's records as the run checks kept them; when the engine holds none for this run, the
// complete records the file holds now, up to N.
std::shared_ptr<const DataRecords> records_in_memory(const RunState& run) {
  const int n = run.respondents_present;
  const int variables = run.control.variables;
  // The kept table is shared only when both its count and its width match the run exactly;
  // otherwise the records are read again.
  if (run.data && run.data->count == n && run.data->variables == variables) return run.data;
  auto table = std::make_shared<DataRecords>();
  table->variables = variables;
  DataFile file;
  DataFileHeader header;
  // When the file will not open or its header will not read, an empty table with the run's width
  // is returned and no screen is shown.
  if (!file.open(run.control.run_number) || !file.read_data_header(header)) return table;
  std::vector<float> values(static_cast<std::size_t>(variables));
  std::int32_t respondent_id = 0;
  // Reading stops at N records or at the first read that does not return 1, so count is the number
  // of whole records gathered.
  while (table->count < n && file.read_respondent(variables, values.data(), respondent_id) == 1) {
    // The respondent number is stored bit for bit in a float slot ahead of the record's values, so
    // each row is variables + 1 floats. respondent_ids_text copies it back from the row's start
    // with memcpy.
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

  // `records` is declared before `view`, so it is built first and view can point into it.
  // Reordering the members would leave view pointing at an empty pointer.
  explicit GatheredRecords(const RunState& run)
      : records(records_in_memory(run)),
        view{records.get(), run.respondents_present,
             complete_records_in_file(run.control.run_number, run.control.variables)} {}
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

// The starts that can meet a fault, computed without any screen.
std::optional<StartError> distance_start(const GatheredRecords& data, const EngineSettings& settings,
                                         EngineTables& tables, int k) {
  // A shared pool is preferred. Otherwise a pool of threads - 1 is made just for this call, and
  // with one thread the serial splitter is used.
  if (settings.pool) return distance_based_centres(data.view, k, tables.centres, *settings.pool);
  if (settings.threads > 1) {
    ThreadPool pool(settings.threads - 1);
    return distance_based_centres(data.view, k, tables.centres, pool);
  }
  SerialSplitter serial;
  return distance_based_centres(data.view, k, tables.centres, serial);
}

std::optional<StartError> sample_start(const GatheredRecords& data, const RunState& run, EngineTables& tables) {
  return sample_respondents(data.view, run.sample_size, tables.random, tables.start_tables, tables.sample_rows);
}

}  // namespace

int start_error_location(StartStep step, StartFault fault) {
  // Only a missing data file counts as an opening fault; every other fault takes the record
  // location.
  const bool opening = fault == StartFault::NO_DATA_FILE;
  switch (step) {
    case StartStep::DISTANCE_BASED:
      return opening ? LOCATION_DISTANCE_START_OPEN : LOCATION_DISTANCE_START_RECORD;
    case StartStep::SAMPLE:
      // The sample step has a single location code, whatever the fault.
      return LOCATION_SAMPLE_OPEN;
    case StartStep::A_PRIORI:
      return opening ? LOCATION_A_PRIORI_OPEN : LOCATION_A_PRIORI_RECORD;
  }
  // Reached only for a step outside the enumerators listed above.
  return 0;
}

void show_start_error(StartStep step, const StartError& error) {
  const char* message = nullptr;
  const int location = start_error_location(step, error.fault);
  switch (error.fault) {
    // No break is needed here: data_file_error never returns.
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

void start_distance_based(const RunState& run, const EngineSettings& settings, EngineTables& tables, int k) {
  show_if_failed(StartStep::DISTANCE_BASED, distance_start(GatheredRecords(run), settings, tables, k));
}

void draw_sample(const RunState& run, EngineTables& tables) {
  show_if_failed(StartStep::SAMPLE, sample_start(GatheredRecords(run), run, tables));
}

void start_hierarchical(const RunState& run, EngineTables& tables, int k) {
  hierarchical_centres(tables.sample_rows, run.sample_size, run.control.variables, k, tables.start_tables.pairs,
                       tables.centres);
}

void start_density_based(const RunState& run, EngineTables& tables, int k) {
  density_based_centres(tables.sample_rows, run.sample_size, run.control.variables, k, tables.start_tables.pairs,
                        tables.centres);
}

void start_a_priori(const RunState& run, EngineTables& tables, int k) {
  const GatheredRecords data(run);
  const RunControl& control = run.control;
  InitialSolutionFile file;
  InitialSolutionFileWords words(file);
  // When the file does not open, no word source is passed, and a_priori_centres itself reports the
  // fault.
  const bool opened = file.open(control.run_number);
  show_if_failed(StartStep::A_PRIORI,
                 a_priori_centres(data.view, opened ? &words : nullptr,
                                  {control.variables, control.min_clusters, control.max_clusters}, k, tables.centres));
}

// Returns true when the start's centres were formed. in_file is set before any start runs, so the
// caller has the file's count even when the start fails. Codes other than the three listed, a
// priori included, give false.
bool start_quietly(const RunState& run, const EngineSettings& settings, EngineTables& tables, int code, int k,
                   std::optional<int>& in_file) {
  const GatheredRecords data(run);
  in_file = data.view.in_file;
  switch (code) {
    case START_DISTANCE_BASED:
      return !distance_start(data, settings, tables, k);
    case START_HIERARCHICAL:
      if (sample_start(data, run, tables)) return false;
      start_hierarchical(run, tables, k);
      return true;
    case START_DENSITY_BASED:
      if (sample_start(data, run, tables)) return false;
      start_density_based(run, tables, k);
      return true;
    default:
      return false;
  }
}

std::optional<int> data_file_records(const RunState& run) {
  return complete_records_in_file(run.control.run_number, run.control.variables);
}

}  // namespace korvan
