// The respondent data file "clusdat.01": the run checks (header, variable count, records present,
// values finite and within DATA_VALUE_LIMIT) against a model of the format, both record readers
// against each other, and an accepted file written again by the format's writer, byte for byte.
#include <bit>
#include <cmath>
#include <cstring>

#include "formats/data_file.h"
#include "engine/run_file_checks.h"
#include "formats/engine_limits.h"
#include "fuzz/fuzz_support.h"

using namespace korvan;

namespace {

std::int16_t int16_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                                              (static_cast<std::uint8_t>(bytes[at + 1]) << 8)));
}

std::uint32_t uint32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// What the run checks must answer for the file, worked out from the format alone.
struct Expected {
  bool accepted = false;
  int present = 0;
};

Expected expected_check(const std::string& bytes, int variables, int respondents, int needed) {
  Expected expected;
  if (bytes.size() < DATA_HEADER_BYTES || int16_at(bytes, 6) != variables) return expected;
  if (variables < 0 || variables > MAX_VARIABLES) return expected;
  const std::size_t record = 4 + 4 * static_cast<std::size_t>(variables);
  const std::size_t complete = (bytes.size() - DATA_HEADER_BYTES) / record;
  for (std::size_t r = 0; r < complete && expected.present < respondents; ++r) {
    for (int v = 0; v < variables; ++v) {
      const float value = std::bit_cast<float>(uint32_at(bytes, DATA_HEADER_BYTES + r * record + 4 + 4 * static_cast<std::size_t>(v)));
      // Refused: not a finite number, or beyond what the engine's sums can hold.
      if (!(std::fabs(value) <= DATA_VALUE_LIMIT)) return expected;
    }
    ++expected.present;
  }
  expected.accepted = expected.present > 0 && expected.present >= needed;
  return expected;
}

void check_run(const std::string& bytes, int variables, int respondents, int needed, bool read_back) {
  fuzz::fresh_console();
  DataFileHeader header;
  std::int16_t present = -1;
  const bool refused = fuzz::refused_on_error_screen(
      [&] { present = check_data_file(1, variables, respondents, needed, header); });
  const Expected expected = expected_check(bytes, variables, respondents, needed);
  FUZZ_CHECK(refused == !expected.accepted);
  // Reading changes nothing, whatever it thought of the file.
  FUZZ_CHECK(fuzz::read_bytes("clusdat.01") == bytes);
  FUZZ_CHECK(fuzz::folder_names() == std::vector<std::string>{"clusdat.01"});
  if (refused) return;
  FUZZ_CHECK(present == expected.present);
  FUZZ_CHECK(header.file_variables == variables);
  if (!read_back) return;

  // Record by record and in blocks the two readers give the same records, and the writer makes
  // the file's first N records again from them.
  DataFile one_at_a_time;
  DataFile in_blocks;
  FUZZ_CHECK(one_at_a_time.open(1) && in_blocks.open(1));
  DataFileHeader again;
  FUZZ_CHECK(one_at_a_time.read_data_header(again) && in_blocks.read_data_header(again));
  std::vector<RespondentRecord> records;
  float values[MAX_VARIABLES];
  int block_left = 0;
  const float* block = nullptr;
  int block_index = 0;
  for (int r = 0; r < present; ++r) {
    RespondentRecord record;
    FUZZ_CHECK(one_at_a_time.read_respondent(variables, values, record.respondent_number) == 1);
    record.values.assign(values, values + variables);
    if (block_left == 0) {
      std::int32_t last_id = 0;
      block_left = in_blocks.next_records(std::min(present - r, DataFile::RECORDS_AT_ONCE), variables, block, last_id);
      FUZZ_CHECK(block_left > 0);
      block_index = 0;
    }
    const float* in_block = block + static_cast<std::size_t>(block_index) * static_cast<std::size_t>(1 + variables) + 1;
    FUZZ_CHECK(std::memcmp(in_block, values, 4 * static_cast<std::size_t>(variables)) == 0);
    ++block_index;
    --block_left;
    records.push_back(std::move(record));
  }
  const std::string written = data_file_bytes(header, records);
  FUZZ_CHECK(written == bytes.substr(0, written.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_private_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clear_folder();
  const std::string bytes = fuzz::as_string(data, size);
  fuzz::write_bytes("clusdat.01", bytes);
  const int variables = size >= DATA_HEADER_BYTES ? int16_at(bytes, 6) : 1;
  // The whole file, a few records of it, and a control value that disagrees with the header.
  check_run(bytes, variables, 32000, 1, true);
  check_run(bytes, variables, 1 + static_cast<int>(size % 5), 2, false);
  check_run(bytes, variables + 1, 32000, 1, false);
  return 0;
}
