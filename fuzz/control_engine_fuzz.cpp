// "control.00" as the engine reads it: the check of the first run, then the runs line by line, and
// the start-up colour read. Every run read keeps the shape of a run, and the runs written again by
// the editor's writer are read back the same.
#include "formats/control_file.h"
#include "control/control_reader.h"
#include "fuzz/fuzz_support.h"

using namespace korvan;

namespace {

constexpr int MOST_RUNS_READ = 10000;

struct Batch {
  bool first_run_ok = false;
  std::vector<RunControl> runs;
  RunReadResult end = RunReadResult::BATCH_END;
};

Batch read_batch() {
  Batch batch;
  ControlFileReader reader;
  FUZZ_CHECK(reader.open_control_file());
  batch.first_run_ok = reader.check_first_run();
  if (!batch.first_run_ok) return batch;
  RunControl run;
  for (int n = 0; n < MOST_RUNS_READ; ++n) {
    batch.end = reader.read_next_run(run);
    if (batch.end != RunReadResult::RUN_READ) return batch;
    FUZZ_CHECK(!run.title.empty() && run.title.size() <= ENGINE_LINE_LENGTH);
    FUZZ_CHECK(run.title.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(run.run_number != 0);
    FUZZ_CHECK(screen_color == run.color);
    batch.runs.push_back(run);
  }
  FUZZ_CHECK(!"a file of a few kilobytes gave ten thousand runs");
  return batch;
}

bool same_run(const RunControl& a, const RunControl& b) {
  return a.title == b.title && run_values(a) == run_values(b);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_private_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clear_folder();
  const std::string text = fuzz::as_string(data, size);
  fuzz::write_bytes("control.00", text);
  fuzz::fresh_console();

  (void)read_screen_color();
  const Batch batch = read_batch();
  FUZZ_CHECK(fuzz::read_bytes("control.00") == text);
  FUZZ_CHECK(fuzz::folder_names() == std::vector<std::string>{"control.00"});
  if (!batch.first_run_ok || batch.runs.empty()) return 0;

  // The runs read, written as the editor writes them, are read again the same; the colour read
  // at start-up is the first run's.
  fuzz::write_bytes("control.00", control_file_text(batch.runs));
  const Batch again = read_batch();
  FUZZ_CHECK(again.first_run_ok);
  FUZZ_CHECK(again.runs.size() == batch.runs.size());
  for (std::size_t r = 0; r < batch.runs.size(); ++r) FUZZ_CHECK(same_run(again.runs[r], batch.runs[r]));
  FUZZ_CHECK(again.end == RunReadResult::BATCH_END);
  FUZZ_CHECK(read_screen_color() == batch.runs.front().color);
  return 0;
}
