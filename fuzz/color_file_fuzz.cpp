// The screen colour: taken at start-up from the first run of "control.00" and written by the
// editor to "colrfile", which holds the colour in decimal and nothing else. The colour read is
// checked against a model of the first run, and "colrfile" written from it against its format.
#include <algorithm>
#include <cstring>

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_private_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clear_folder();
  const std::string text = fuzz::as_string(data, size);
  fuzz::write_bytes("control.00", text);

  const std::int16_t color = read_screen_color();
  FUZZ_CHECK(color == expected_color(text));
  FUZZ_CHECK(fuzz::read_bytes("control.00") == text);

  // A save the system refuses (a full disk, say) must say so and write no colour file.
  if (!save_color_file(color).saved) {
    const std::vector<std::string> names = fuzz::folder_names();
    FUZZ_CHECK(std::find(names.begin(), names.end(), "colrfile") == names.end());
    return 0;
  }
  FUZZ_CHECK(fuzz::read_bytes("colrfile") == std::to_string(color));
  FUZZ_CHECK((fuzz::folder_names() == std::vector<std::string>{".korvan.lock", "colrfile", "control.00"}));
  return 0;
}
