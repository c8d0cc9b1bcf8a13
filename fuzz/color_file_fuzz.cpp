// The screen colour: taken at start-up from the first run of "control.00" and written by the
// editor to "colrfile", which holds the colour in decimal and nothing else. The input, in memory,
// is read as a control file, the colour checked against a model of the first run. The colour read
// is then saved to "colrfile", the one file this harness writes, and the file checked against its
// format; as what is written depends on the colour alone, it is saved again only when it differs
// from the colour saved last.
#include <cstring>
#include <optional>

#include "formats/control_file.h"
#include "formats/run_control.h"
#include "fuzz/fuzz_support.h"

using namespace korvan;

namespace {

// The colour the first run gives: the first line skipped, then thirteen whole numbers separated
// by white space, the missing ones 0; the twelfth when the first is not 0 as a 16-bit number.
std::int16_t expected_color(const std::string& text) {
  std::size_t pos = text.find('\n');
  pos = pos == std::string::npos ? text.size() : pos + 1;
  long values[RUN_VALUE_COUNT] = {};
  for (long& value : values) {
    while (pos < text.size() && std::strchr(" \t\r\n\v\f", text[pos]) && text[pos] != '\0') ++pos;
    std::size_t p = pos;
    const bool negative = p < text.size() && text[p] == '-';
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) ++p;
    if (p >= text.size() || text[p] < '0' || text[p] > '9') break;
    unsigned long magnitude = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
      // Only the low 16 bits matter to the result; larger numbers are clamped all the same.
      if (magnitude < (1UL << 40)) magnitude = magnitude * 10 + static_cast<unsigned long>(text[p] - '0');
    }
    value = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
    pos = p;
  }
  if (static_cast<std::int16_t>(values[0]) == 0) return DEFAULT_SCREEN_COLOR;
  return static_cast<std::int16_t>(values[11]);
}

// The colour saved last; none before the first save.
std::optional<std::int16_t> last_saved;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_private_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::as_string(data, size);
  const std::int16_t color = screen_color_of(text);
  FUZZ_CHECK(color == expected_color(text));
  if (last_saved == color) return 0;

  // A save the system refuses (a full disk, say) must say so and leave the colour file as it was.
  const SaveOutcome outcome = save_color_file(color);
  if (!outcome.saved) {
    FUZZ_CHECK(!outcome.reason.empty());
    if (last_saved) FUZZ_CHECK(fuzz::read_bytes("colrfile") == std::to_string(*last_saved));
    return 0;
  }
  last_saved = color;
  FUZZ_CHECK(fuzz::read_bytes("colrfile") == std::to_string(color));
  FUZZ_CHECK((fuzz::folder_names() == std::vector<std::string>{".korvan.lock", "colrfile"}));
  return 0;
}
