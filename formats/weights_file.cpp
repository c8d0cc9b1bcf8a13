/*
 * Writes and reads the per-respondent weights file: a fixed header, then one 8-byte double per
 * weight, all little-endian. The header ties the weights to a data file through that file's byte
 * length and a 64-bit hash of its bytes, both computed by data_file_tie. read_run_weights parses
 * the weights and recomputes the tie from the run's data file. It then checks that there is one
 * weight per data record and pairs each weight with that record's respondent number.
 */
#include "formats/weights_file.h"

#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "formats/data_file.h"

namespace korvan {

namespace {

constexpr std::string_view MAGIC = "KORVANWT";

// Little-endian: the byte at at is the lowest, so 0x34 then 0x12 read with size 2 give 0x1234.
// Callers must make sure the bytes exist.
std::uint64_t uint_at(std::string_view bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// Appends the lowest byte first, the reverse of uint_at.
void put_uint(std::string& out, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The whole file's bytes, or nothing when it is not there; throws for any other failure.
std::optional<std::string> file_bytes(const std::string& name) {
  struct stat status {};
  // Only a missing file counts as absent; if stat fails for another reason, the open below
  // decides.
  if (::stat(name.c_str(), &status) != 0 && errno == ENOENT) return std::nullopt;
  std::ifstream in(name, std::ios::binary);
  if (!in) throw WeightsFileError(name + " cannot be read: " + std::strerror(errno) + ".");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

DataFileTie data_file_tie(std::string_view data_file_bytes) {
  // Xors each byte into the digest and then multiplies, wrapping at 64 bits. The size is kept as
  // well, so two files must also match in length to share a tie.
  std::uint64_t digest = 0xcbf29ce484222325ULL;
  for (const char byte : data_file_bytes) {
    digest ^= static_cast<unsigned char>(byte);
    digest *= 0x100000001b3ULL;
  }
  return {static_cast<std::uint64_t>(data_file_bytes.size()), digest};
}

std::string weights_file_bytes(const WeightsFile& file) {
  std::string out(MAGIC);
  put_uint(out, WEIGHTS_FILE_VERSION, 4);
  // The count field is 4 bytes, so it holds at most 2^32 - 1 weights.
  put_uint(out, file.weights.size(), 4);
  put_uint(out, file.data.size, 8);
  put_uint(out, file.data.digest, 8);
  // Each weight's exact bit pattern is stored, so it reads back unchanged.
  for (const double weight : file.weights) put_uint(out, std::bit_cast<std::uint64_t>(weight), 8);
  return out;
}

WeightsFile parse_weights_file(std::string_view bytes) {
  // The size check comes first so that every header read below stays within bytes.
  if (bytes.size() < WEIGHTS_HEADER_BYTES || bytes.substr(0, MAGIC.size()) != MAGIC) {
    throw WeightsFileError("it is not a weights file");
  }
  // Header offsets: magic at 0, version at 8, count at 12, data size at 16, digest at 24.
  if (uint_at(bytes, 8, 4) != WEIGHTS_FILE_VERSION) {
    throw WeightsFileError("it is not of version " + std::to_string(WEIGHTS_FILE_VERSION));
  }
  const std::uint64_t count = uint_at(bytes, 12, 4);
  // The body must be exactly count doubles with nothing left over; with count 3 the file is the
  // header plus 24 bytes.
  if ((bytes.size() - WEIGHTS_HEADER_BYTES) % 8 != 0 || (bytes.size() - WEIGHTS_HEADER_BYTES) / 8 != count) {
    throw WeightsFileError("its length is not that of the " + std::to_string(count) + " weights its header gives");
  }
  WeightsFile file;
  file.data = {uint_at(bytes, 16, 8), uint_at(bytes, 24, 8)};
  file.weights.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double weight = std::bit_cast<double>(uint_at(bytes, WEIGHTS_HEADER_BYTES + 8 * i, 8));
    // Refuses zero, negatives, NaN (which fails the comparison) and infinity.
    if (!(weight > 0.0) || !std::isfinite(weight)) {
      throw WeightsFileError("respondent " + std::to_string(i + 1) + "'s weight is not a number above 0");
    }
    file.weights.push_back(weight);
  }
  return file;
}

RunWeights read_run_weights(int run_number) {
  const std::string name = weights_file_name(run_number);
  const std::optional<std::string> bytes = file_bytes(name);
  // A run without a weights file gets an empty RunWeights rather than an error.
  if (!bytes) return {};
  const std::string data_name = data_file_name(run_number);
  try {
    WeightsFile file = parse_weights_file(*bytes);
    const std::optional<std::string> data = file_bytes(data_name);
    if (!data) throw WeightsFileError(data_name + " is not there");
    const DataFileTie tie = data_file_tie(*data);
    if (tie.size != file.data.size || tie.digest != file.data.digest) {
      throw WeightsFileError("it belongs to another " + data_name + " than the one in this folder");
    }
    // The data file's records: an 8-byte header, then a respondent number and the values.
    const auto variables = static_cast<std::int16_t>(uint_at(*data, 6, 2));
    const std::size_t record = 4 * (1 + static_cast<std::size_t>(variables > 0 ? variables : 0));
    // Integer division leaves a partial trailing record out of the count.
    if (data->size() < DATA_HEADER_BYTES || (data->size() - DATA_HEADER_BYTES) / record != file.weights.size()) {
      throw WeightsFileError("its " + std::to_string(file.weights.size()) + " weights are not one per record of " +
                             data_name);
    }
    RunWeights run;
    run.weights = std::move(file.weights);
    for (std::size_t r = 0; r < run.weights.size(); ++r) {
      // Reads each record's first 4 bytes, little-endian, as a signed respondent number.
      run.respondent_numbers.push_back(
          static_cast<std::int32_t>(static_cast<std::uint32_t>(uint_at(*data, DATA_HEADER_BYTES + r * record, 4))));
    }
    return run;
  } catch (const WeightsFileError& error) {
    throw WeightsFileError(name + " cannot be read: " + error.what() + ".");
  }
}

}  // namespace korvan
