// The labels file "labels.01": the count and the labels read against a model of the format, the
// run check accepting exactly that count, and the labels written again by the preparation's
// writer read back the same.
#include "formats/labels_file.h"
#include "engine/run_file_checks.h"
#include "fuzz/fuzz_support.h"

using namespace korvan;

namespace {

// The lines as the engine takes them: a line feed ends a line, one carriage return before it is
// dropped, a line longer than 79 characters gives several, a last line without a line end counts
// when it holds anything; at most MAX_LABELS.
std::vector<std::string> expected_lines(const std::string& text) {
  std::vector<std::string> lines;
  auto take = [&](std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = 0;
    do {
      if (lines.size() < MAX_LABELS) lines.push_back(line.substr(start, LABEL_LINE_LENGTH));
      start += LABEL_LINE_LENGTH;
    } while (start < line.size());
  };
  std::size_t start = 0;
  while (start < text.size() && lines.size() < MAX_LABELS) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      take(text.substr(start));
      break;
    }
    take(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_private_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clear_folder();
  const std::string text = fuzz::as_string(data, size);
  fuzz::write_bytes("labels.01", text);
  fuzz::fresh_console();

  const std::vector<std::string> lines = expected_lines(text);
  const int count = count_labels(1);
  FUZZ_CHECK(count == static_cast<int>(lines.size()));
  LabelTable table;
  FUZZ_CHECK(read_labels(1, table) == count);
  for (std::size_t i = 0; i < MAX_LABELS; ++i) {
    FUZZ_CHECK(table[i] == (i < lines.size() ? lines[i].substr(0, LABEL_WIDTH) : std::string()));
  }
  FUZZ_CHECK(!fuzz::refused_on_error_screen([&] { check_labels_file(1, count); }));
  fuzz::fresh_console();
  FUZZ_CHECK(fuzz::refused_on_error_screen([&] { check_labels_file(1, count + 1); }));
  FUZZ_CHECK(fuzz::read_bytes("labels.01") == text);
  FUZZ_CHECK(fuzz::folder_names() == std::vector<std::string>{"labels.01"});

  // Written again as the preparation writes labels, the labels come back unchanged.
  const std::vector<std::string> labels(table.begin(), table.begin() + count);
  fuzz::write_bytes("labels.02", labels_file_text(labels));
  LabelTable again;
  FUZZ_CHECK(read_labels(2, again) == count);
  FUZZ_CHECK(again == table);
  return 0;
}
