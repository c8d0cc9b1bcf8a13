// The bytes of "control.00" as the control values editor loads them, parsed in memory: every run
// in its own slot with a title of at most 60 characters, and load, save, load giving the same
// table (but for what the loader drops: the leading white space of every title but the first, and
// runs titled with white space). Then the editor's save itself, the one file this harness writes:
// the file holds the save's text and loads as the table saved.
#include <optional>

#include "formats/control_file.h"
#include "fuzz/fuzz_support.h"

using namespace korvan;

namespace {

void check_shape(const RunTable& table) {
  for (std::size_t slot = 0; slot < table.size(); ++slot) {
    const RunControl& run = table[slot];
    if (run.run_number == 0) {
      FUZZ_CHECK(run.title.empty() && run_values(run) == run_values(RunControl{}));
      continue;
    }
    FUZZ_CHECK(run.run_number == static_cast<int>(slot) + 1);
    FUZZ_CHECK(run.title.size() <= MAX_TITLE_LENGTH);
    FUZZ_CHECK(run.title.find_first_of("\r\n") == std::string::npos);
  }
}

bool same_run(const RunControl& a, const RunControl& b) {
  return a.title == b.title && run_values(a) == run_values(b);
}

}  // namespace

namespace {

// What the last save that succeeded wrote; nothing before the first.
std::optional<std::string> last_saved;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_private_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::as_string(data, size);
  const RunTable loaded = parse_control_file(text);
  check_shape(loaded);

  // Saved, the file holds every run that has a title; loading that text gives those runs back.
  const std::string saved = control_table_text(loaded);
  const RunTable reloaded = parse_control_file(saved);
  check_shape(reloaded);
  // A title of white space alone is not written; every title after the first written one comes
  // back without its leading white space, as the loader skips white space between runs.
  bool first_written = true;
  for (std::size_t slot = 0; slot < loaded.size(); ++slot) {
    RunControl expected = loaded[slot];
    const std::size_t first_character = expected.title.find_first_not_of(" \t\r\n\v\f");
    if (first_character == std::string::npos) {
      expected = RunControl{};
    } else {
      if (!first_written) expected.title.erase(0, first_character);
      first_written = false;
    }
    FUZZ_CHECK(same_run(reloaded[slot], expected));
  }
  // From there on a save and a load change nothing.
  const std::string saved_again = control_table_text(reloaded);
  const RunTable again = parse_control_file(saved_again);
  for (std::size_t slot = 0; slot < loaded.size(); ++slot) FUZZ_CHECK(same_run(again[slot], reloaded[slot]));
  FUZZ_CHECK(control_table_text(again) == saved_again);

  // The save writes that text to "control.00", which loads as the table; a save the system
  // refuses (a full disk, say) says why and leaves the file as it was.
  const SaveOutcome outcome = save_control_file(loaded);
  if (!outcome.saved) {
    FUZZ_CHECK(!outcome.reason.empty());
    if (last_saved) FUZZ_CHECK(fuzz::read_bytes("control.00") == *last_saved);
    return 0;
  }
  last_saved = saved;
  FUZZ_CHECK(fuzz::read_bytes("control.00") == saved);
  RunTable from_file;
  load_control_file(from_file);
  for (std::size_t slot = 0; slot < loaded.size(); ++slot) FUZZ_CHECK(same_run(from_file[slot], reloaded[slot]));
  FUZZ_CHECK((fuzz::folder_names() == std::vector<std::string>{".korvan.lock", "control.00"}));
  return 0;
}
