// "control.00" as the control values editor loads it: every run in its own slot with a title of
// at most 60 characters, and load, save, load giving the same table (but for what the loader
// drops: the leading white space of every title but the first, and runs titled with white space).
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_private_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clear_folder();
  const std::string text = fuzz::as_string(data, size);
  fuzz::write_bytes("control.00", text);

  RunTable loaded;
  load_control_file(loaded);
  check_shape(loaded);
  FUZZ_CHECK(fuzz::read_bytes("control.00") == text);

  // Saving writes every run that has a title; loading that file gives those runs back.
  // A save the system refuses (a full disk, say) must say so and leave the file as it was.
  if (!save_control_file(loaded).saved) {
    FUZZ_CHECK(fuzz::read_bytes("control.00") == text);
    return 0;
  }
  FUZZ_CHECK((fuzz::folder_names() == std::vector<std::string>{".korvan.lock", "control.00"}));
  RunTable reloaded;
  load_control_file(reloaded);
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
  const std::string saved = fuzz::read_bytes("control.00");
  if (!save_control_file(reloaded).saved) {
    FUZZ_CHECK(fuzz::read_bytes("control.00") == saved);
    return 0;
  }
  RunTable again;
  load_control_file(again);
  for (std::size_t slot = 0; slot < loaded.size(); ++slot) FUZZ_CHECK(same_run(again[slot], reloaded[slot]));
  return 0;
}
