// Distances computed per pass by the pruned passes against the plain ones, per k, on a batch's
// data file: one replication per k from the distance-based start, run both ways on one thread
// with the records in memory, timed, and checked for the same memberships and pass records.
//
//   pass_distances FOLDER RUN_NUMBER K_MIN K_MAX [MAX_ITERATIONS [OUTLIER_DISTANCE [VARIANT [KIND]]]]
//
// MAX_ITERATIONS defaults to 100 and OUTLIER_DISTANCE to 3, a new run's defaults. VARIANT (0
// baseline, 1 AVX2, 2 AVX-512) and KIND (0 one bound for all other centres, 1 one per centre)
// replace the engine's own choice, for comparing them; -1 keeps it.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/nearest_centre_variants.h"
#include "engine/core/reclassification.h"
#include "engine/engine_state.h"
#include "engine/start_steps.h"
#include "formats/data_file.h"
#include "tools/batch_writer.h"

using namespace korvan;

namespace {

// One replication's result: its pass records in order, its wall time in seconds, and the tables it
// ended with. The tables are held through a pointer, so returning a Passes from passes_of moves
// the pointer, not the tables.
struct Passes {
  std::vector<PassRecord> records;
  double seconds = 0.0;
  std::unique_ptr<ReplicationTables> tables = std::make_unique<ReplicationTables>();
};

// Set once in main, from the seventh and eighth arguments, before any call to passes_of. They are
// read there, so the plain and pruned runs get the same forced choice; -1 leaves the engine its
// own.
int variant_chosen = -1;
int kind_chosen = -1;

// Copies `start` into fresh tables, so the plain and pruned runs of one k begin from identical
// centres. It then runs the replication on a SerialSplitter, so on one thread, and collects every
// pass record through the callback, which returns true each time.
Passes passes_of(const DataRecords& data, const CentreTable& start, int k, int max_iterations, int outlier_distance,
                 bool unpruned) {
  Passes passes;
  passes.tables->centres = start;
  ReclassifyInput input{&data, k, max_iterations, outlier_distance};
  input.search = unpruned ? PassSearch::PLAIN : PassSearch::PRUNED;
  input.search_variant = variant_chosen;
  input.bound_kind = kind_chosen;
  SerialSplitter serial;
  // The clock starts after the set-up, so `seconds` covers only reclassify_replication.
  const auto begin = std::chrono::steady_clock::now();
  reclassify_replication(input, *passes.tables, serial, [&](const PassRecord& record) {
    passes.records.push_back(record);
    return true;
  });
  passes.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return passes;
}

bool same(const Passes& a, const Passes& b, int n) {
  if (a.records.size() != b.records.size()) return false;
  for (std::size_t p = 0; p < a.records.size(); ++p) {
    if (a.records[p].changed != b.records[p].changed || a.records[p].outliers != b.records[p].outliers ||
        std::bit_cast<std::uint64_t>(a.records[p].mean_squared_distance) !=
            std::bit_cast<std::uint64_t>(b.records[p].mean_squared_distance)) {
      return false;
    }
  }
  return std::memcmp(a.tables->members.data(), b.tables->members.data(), static_cast<std::size_t>(n)) == 0 &&
         std::memcmp(&a.tables->centres, &b.tables->centres, sizeof(CentreTable)) == 0;
}

// Example: three passes of 1200, 900 and 600 distances give 900. With no records this is 0/0, a
// NaN.
double mean_distances(const Passes& passes) {
  double total = 0.0;
  for (const PassRecord& record : passes.records) total += static_cast<double>(record.distances);
  return total / static_cast<double>(passes.records.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Four to eight arguments after the program's name; anything else prints the usage and ends with
  // status 2.
  if (argc < 5 || argc > 9) {
    std::fprintf(stderr,
                 "usage: pass_distances FOLDER RUN_NUMBER K_MIN K_MAX [MAX_ITERATIONS [OUTLIER_DISTANCE [VARIANT [KIND]]]]\n");
    return 2;
  }
  // Changes the working directory to FOLDER, so the data file opened by run number and the name
  // measured below are found there. This overload throws if the folder cannot be entered.
  std::filesystem::current_path(argv[1]);
  // atoi gives 0 for text that is not a number.
  const int run_number = std::atoi(argv[2]);
  const int k_min = std::atoi(argv[3]);
  const int k_max = std::atoi(argv[4]);
  const int max_iterations = argc > 5 ? std::atoi(argv[5]) : 100;
  const int outlier_distance = argc > 6 ? std::atoi(argv[6]) : 3;
  variant_chosen = argc > 7 ? std::atoi(argv[7]) : -1;
  kind_chosen = argc > 8 ? std::atoi(argv[8]) : -1;
  // A forced variant this processor cannot run is refused before any data is read.
  if (variant_chosen >= 0 &&
      !nearest_centre_variants::runs_here(static_cast<nearest_centre_variants::Variant>(variant_chosen))) {
    std::fprintf(stderr, "pass_distances: this processor cannot run variant %d\n", variant_chosen);
    return 2;
  }

  DataFile file;
  DataFileHeader header;
  // The header is needed only for the variable count; the file is closed again at once.
  if (!file.open(run_number) || !file.read_data_header(header)) {
    std::fprintf(stderr, "pass_distances: cannot read clusdat.%02d in %s\n", run_number, argv[1]);
    return 1;
  }
  file.close();
  const int variables = header.file_variables;
  char name[32];
  std::snprintf(name, sizeof name, "clusdat.%02d", run_number);
  // Each record is 4 bytes plus 4 per variable, and n is the number of whole records after the
  // header, capped at MAX_RESPONDENTS. Example: 10 variables make 44-byte records, so 4,400 bytes
  // after the header hold 100 respondents.
  const auto record_bytes = static_cast<std::uintmax_t>(4 + 4 * variables);
  const int n = static_cast<int>(std::min<std::uintmax_t>(
      (std::filesystem::file_size(name) - DATA_HEADER_BYTES) / record_bytes, MAX_RESPONDENTS));
  // Loads the records into memory. Any result other than the records ends with status 1 and no
  // message.
  const auto met = records_as_met(run_number, variables, n, nullptr, 0, 0);
  if (!std::holds_alternative<std::shared_ptr<const DataRecords>>(met)) return 1;

  const auto engine = std::make_unique<EngineState>();
  // The run control is filled as a new run's would be, so start_distance_based sees this file's
  // respondents, variables and outlier distance; the sample is SAMPLE_SIZE or n, whichever is
  // smaller.
  engine->run.control = default_run(run_number, "Pass distances", n, variables);
  engine->run.control.outlier_distance = static_cast<std::int16_t>(outlier_distance);
  engine->run.respondents_present = static_cast<std::int16_t>(n);
  engine->run.sample_size = static_cast<std::int16_t>(std::min(SAMPLE_SIZE, n));
  engine->run.data = std::get<std::shared_ptr<const DataRecords>>(met);
  const DataRecords& data = *engine->run.data;

  // The printed variant is the forced one, or else the one the engine would choose.
  const auto variant = variant_chosen >= 0 ? static_cast<nearest_centre_variants::Variant>(variant_chosen)
                                           : nearest_centre_variants::chosen();
  std::printf("%d respondents, %d variables, outlier distance %d, at most %d passes, one thread, %s search, %s\n",
              n, variables, outlier_distance, max_iterations,
              variant == nearest_centre_variants::Variant::AVX512 ? "512-bit"
              : variant == nearest_centre_variants::Variant::AVX2 ? "256-bit"
                                                                  : "baseline",
              kind_chosen == 0   ? "one bound for all other centres"
              : kind_chosen == 1 ? "one bound per centre"
                                 : "bounds as the engine chooses them");
  std::printf("%3s %7s %16s %16s %7s %12s %12s %8s  %s\n", "k", "passes", "distances/pass", "plain/pass", "ratio",
              "pruned (ms)", "plain (ms)", "speed-up", "results");
  int failed = 0;
  for (int k = k_min; k <= k_max; ++k) {
    // One distance-based start per k, copied so both runs begin from it. When K_MIN is above K_MAX
    // no row is printed and the status is 0.
    start_distance_based(engine->run, engine->settings, engine->tables, k);
    const CentreTable start = engine->tables.centres;
    const Passes plain = passes_of(data, start, k, max_iterations, outlier_distance, true);
    const Passes pruned = passes_of(data, start, k, max_iterations, outlier_distance, false);
    const bool identical = same(plain, pruned, n);
    // Once any k differs, `failed` stays 1.
    failed |= identical ? 0 : 1;
    // The pass count is the plain run's. Ratio is plain over pruned distances per pass: 5000
    // against 1250 prints 4.00x. Speed-up is plain over pruned seconds.
    std::printf("%3d %7zu %16.0f %16.0f %6.2fx %12.1f %12.1f %7.2fx  %s\n", k, plain.records.size(),
                mean_distances(pruned), mean_distances(plain), mean_distances(plain) / mean_distances(pruned),
                pruned.seconds * 1e3, plain.seconds * 1e3, plain.seconds / pruned.seconds,
                identical ? "identical" : "DIFFERENT");
  }
  // The exit status is 1 when any k gave different results, 0 otherwise.
  return failed;
}
