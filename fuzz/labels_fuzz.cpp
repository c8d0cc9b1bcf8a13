// The bytes of a labels file, parsed in memory: the labels read against a model of the format, and
// the labels written again by the preparation's writer read back the same.
#include "formats/labels_file.h"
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::as_string(data, size);
  const std::vector<std::string> lines = expected_lines(text);
  const std::vector<std::string> labels = parse_labels(text);
  FUZZ_CHECK(labels.size() == lines.size());
  for (std::size_t i = 0; i < labels.size(); ++i) FUZZ_CHECK(labels[i] == lines[i].substr(0, LABEL_WIDTH));

  // Written again as the preparation writes labels, the labels come back unchanged.
  FUZZ_CHECK(parse_labels(labels_file_text(labels)) == labels);
  return 0;
}
