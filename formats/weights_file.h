// "weights.%02d", the respondent weights of a run prepared with a weight column: a header that
// ties the file to the data file it was written with, then one little-endian IEEE 754 double per
// respondent, in the data file's order. The engine never reads it: segments are found on the
// respondents unweighted, and the programs that describe them afterwards weigh them by it.
//
// Header (32 bytes): the eight characters "KORVANWT", a 32-bit version (1), the 32-bit number of
// respondents, the data file's size in bytes (64 bits) and its FNV-1a 64-bit digest. Written with
// the data and labels files as one (formats/pair_journal.h), named in the prep record.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_names.h"

namespace korvan {

inline std::string weights_file_name(int run_number) { return "weights." + two_digits(run_number); }

inline constexpr int WEIGHTS_FILE_VERSION = 1;
inline constexpr std::size_t WEIGHTS_HEADER_BYTES = 32;

class WeightsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The data file a weights file belongs to, as its header names it.
struct DataFileTie {
  std::uint64_t size = 0;
  std::uint64_t digest = 0;
};

DataFileTie data_file_tie(std::string_view data_file_bytes);

struct WeightsFile {
  DataFileTie data;
  std::vector<double> weights;  // [respondent], every one finite and above 0
};

std::string weights_file_bytes(const WeightsFile& file);

// Reads a weights file's bytes; throws WeightsFileError saying what is wrong (another format or
// version, a length that is not the header's count of values, a weight that weighs nobody).
WeightsFile parse_weights_file(std::string_view bytes);

// The run's weights in the current folder, checked against its data file now: none when the
// run has no weights file. Throws WeightsFileError, naming the file, when it cannot be read, is
// damaged or belongs to another data file than "clusdat.%02d".
struct RunWeights {
  std::vector<double> weights;                 // [respondent] in data-file order
  std::vector<std::int32_t> respondent_numbers;  // of the data file, in the same order
};
RunWeights read_run_weights(int run_number);

}  // namespace korvan
