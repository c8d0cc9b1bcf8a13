/*
 * Builds data-file bytes for tests and reads "clusdat.%02d" through DataFile's own buffer. A
 * DataFile is opened and its header read; records are then taken one at a time or in blocks read
 * in place. Each read calls fill, which keeps the unread bytes between start_ and end_ and tops
 * them up from the file. The free functions at the end count, size-check or load a run's records,
 * each with its own DataFile.
 */
#include "formats/data_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/engine_limits.h"
#include "formats/file_names.h"

namespace korvan {

// The file's values are little-endian IEEE floats, read in place; so is every machine this
// engine is built for.
static_assert(std::endian::native == std::endian::little);

namespace {

// Low byte first; casting to unsigned 16 bits before signed keeps the sign, so bytes FF FF give
// -1.
std::int16_t int16_at(const std::uint8_t* bytes) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

// Each byte is widened to 32 bits before its shift, so the top byte's shift by 24 cannot overflow
// an int.
std::uint32_t uint32_at(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Low byte first, as int16_at reads it.
void put_int16(std::string& out, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  out.push_back(static_cast<char>(bits & 0xFF));
  out.push_back(static_cast<char>(bits >> 8));
}

void put_uint32(std::string& out, std::uint32_t bits) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

}  // namespace

// Numbers and floats go in as their bit patterns, so two records of three values come to 8 + 2 ×
// (4 + 12) = 40 bytes.
std::string data_file_bytes(const DataFileHeader& header, const std::vector<RespondentRecord>& records) {
  std::string out;
  put_int16(out, header.standardized);
  put_int16(out, header.centered);
  put_int16(out, header.weighted);
  put_int16(out, header.file_variables);
  for (const RespondentRecord& record : records) {
    put_uint32(out, static_cast<std::uint32_t>(record.respondent_number));
    for (float value : record.values) put_uint32(out, std::bit_cast<std::uint32_t>(value));
  }
  return out;
}

bool DataFile::open(int run_number) {
  close();
  // Read only: nothing is ever written, so a write-protected data file serves as well.
  file_ = std::fopen(data_file_name(run_number).c_str(), "rb");
  if (!file_) return false;
  // The file's own buffering would only add a copy: reads go in big blocks into ours.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  start_ = end_ = 0;
  struct stat status {};
  const std::size_t file_bytes = ::fstat(::fileno(file_), &status) == 0 && status.st_size >= 0
                                     ? static_cast<std::size_t>(status.st_size)
                                     : BUFFER_BYTES;
  // The buffer is the file's whole floats plus one float, so a 1000-byte file gives (250 + 1) × 4
  // = 1004 bytes, and filling it means the file grew. A failed fstat takes BUFFER_BYTES.
  reserve(std::min(BUFFER_BYTES, (file_bytes / sizeof(float) + 1) * sizeof(float)));
  return true;
}

// Only grows; bytes up to end_ keep their offsets, so start_ and end_ stay valid.
void DataFile::reserve(std::size_t bytes) {
  if (bytes <= capacity_) return;
  // Not zeroed: a file of a few bytes is opened as fast as it is read.
  auto larger = std::make_unique_for_overwrite<float[]>(bytes / sizeof(float));
  if (end_ > 0) std::memcpy(larger.get(), buffer_.get(), end_);
  buffer_ = std::move(larger);
  capacity_ = bytes;
}

void DataFile::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  start_ = end_ = 0;
}

// Goes to byte zero, before the header, and drops the buffered bytes, so the next pass reads the
// header again.
void DataFile::rewind() {
  if (file_) std::rewind(file_);
  start_ = end_ = 0;
}

// Returns at once when enough is buffered or no file is open. Otherwise it moves the unread bytes
// to the front and reads until `wanted` or end of file, growing a full buffer to BUFFER_BYTES
// first. The result can exceed `wanted`.
std::size_t DataFile::fill(std::size_t wanted) {
  if (end_ - start_ >= wanted || !file_) return end_ - start_;
  std::memmove(bytes(), bytes() + start_, end_ - start_);
  end_ -= start_;
  start_ = 0;
  while (end_ < wanted) {
    if (end_ == capacity_) reserve(BUFFER_BYTES);
    const std::size_t got = std::fread(bytes() + end_, 1, capacity_ - end_, file_);
    if (got == 0) break;
    end_ += got;
  }
  return end_;
}

bool DataFile::read_data_header(DataFileHeader& header) {
  const bool complete = fill(DATA_HEADER_BYTES) >= DATA_HEADER_BYTES;
  if (!complete) {
    // A short header is consumed whole, so none of it is later read as a record.
    start_ = end_;
    return false;
  }
  const std::uint8_t* field = bytes() + start_;
  header.standardized = int16_at(field);
  header.centered = int16_at(field + 2);
  header.weighted = int16_at(field + 4);
  header.file_variables = int16_at(field + 6);
  start_ += DATA_HEADER_BYTES;
  return true;
}

// With 3 variables, 16 bytes are wanted. If only 10 remain, the id and (10 - 4) / 4 = 1 value are
// taken, start_ moves by 10, and the result is -1. Later values keep what the caller had.
int DataFile::read_respondent(int variables, float* values, std::int32_t& respondent_id) {
  if (!file_ || variables < 0 || variables > MAX_VARIABLES) return -1;
  // A short record still gives its respondent number when those four bytes are there, and
  // every complete value.
  const std::size_t wanted = 4 + static_cast<std::size_t>(variables) * 4;
  const std::size_t got = std::min(fill(wanted), wanted);
  const std::uint8_t* record = bytes() + start_;
  if (got >= 4) respondent_id = static_cast<std::int32_t>(uint32_at(record));
  const std::size_t complete = got >= 4 ? (got - 4) / 4 : 0;
  std::memcpy(values, record + 4, complete * 4);
  start_ += got;
  return got == wanted ? 1 : -1;
}

// floats points into the buffer at the first record's respondent number, and stays valid only
// until the next read, whose fill may move or reallocate the bytes. With 12-byte records and 100
// bytes left, 8 records are returned and 4 bytes stay unread.
int DataFile::next_records(int count, int variables, const float*& floats, std::int32_t& respondent_id) {
  if (!file_ || variables < 0 || variables > MAX_VARIABLES || count > RECORDS_AT_ONCE) return 0;
  const std::size_t record_bytes = 4 + static_cast<std::size_t>(variables) * 4;
  const std::size_t available = std::min(fill(record_bytes * static_cast<std::size_t>(count)),
                                         record_bytes * static_cast<std::size_t>(count));
  const auto complete = static_cast<int>(available / record_bytes);
  floats = buffer_.get() + start_ / sizeof(float);
  if (complete > 0) respondent_id = static_cast<std::int32_t>(uint32_at(bytes() + start_ + record_bytes * static_cast<std::size_t>(complete - 1)));
  start_ += record_bytes * static_cast<std::size_t>(complete);
  return complete;
}

// Stops at the first incomplete record and never counts past `respondents`.
std::optional<int> count_data_records(int run_number, int variables, int respondents) {
  DataFile file;
  DataFileHeader header;
  if (!file.open(run_number) || !file.read_data_header(header) || header.file_variables != variables) return std::nullopt;
  float values[MAX_VARIABLES];
  std::int32_t respondent_id = 0;
  int present = 0;
  while (present < respondents && file.read_respondent(variables, values, respondent_id) == 1) ++present;
  return present;
}

// Compares sizes only, without reading the header: 3 variables and 100 records need 8 + 100 × 16 =
// 1608 bytes, and any larger file is PRESENT.
RecordsPresence check_records_present(int run_number, int variables, int count) {
  DataFile file;
  if (!file.open(run_number)) return RecordsPresence::NOT_OPENED;
  struct stat status {};
  const auto record_bytes = static_cast<std::uintmax_t>(4 + 4 * variables);
  const auto wanted = DATA_HEADER_BYTES + record_bytes * static_cast<std::uintmax_t>(count);
  if (::fstat(::fileno(file.stream()), &status) != 0 || status.st_size < 0 ||
      static_cast<std::uintmax_t>(status.st_size) < wanted) {
    return RecordsPresence::SHORT;
  }
  return RecordsPresence::PRESENT;
}

// The kept table is reused only when both count and variables match. Otherwise the file is read
// again, and a failure there gives the same kinds, since the file can change after the size check.
std::variant<std::shared_ptr<const DataRecords>, RecordsFault> records_as_met(
    int run_number, int variables, int count, const std::shared_ptr<const DataRecords>& kept, int open_location,
    int record_location) {
  switch (check_records_present(run_number, variables, count)) {
    case RecordsPresence::NOT_OPENED:
      return RecordsFault{1, open_location};
    case RecordsPresence::SHORT:
      return RecordsFault{2, record_location};
    case RecordsPresence::PRESENT:
      break;
  }
  if (kept && kept->count == count && kept->variables == variables) return kept;
  auto table = std::make_shared<DataRecords>();
  table->count = count;
  table->variables = variables;
  // Sized without zeroing; the loop writes every slot.
  table->floats.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(table->stride()));
  DataFile file;
  DataFileHeader header;
  if (!file.open(run_number)) return RecordsFault{1, open_location};
  if (!file.read_data_header(header)) return RecordsFault{2, record_location};
  for (int r = 0; r < count; ++r) {
    std::int32_t respondent_id = 0;
    float* record = table->floats.data() + static_cast<std::ptrdiff_t>(r) * table->stride();
    if (file.read_respondent(variables, record + 1, respondent_id) != 1) return RecordsFault{2, record_location};
    // bit_cast keeps the number's four bytes unchanged in a float slot.
    record[0] = std::bit_cast<float>(respondent_id);
  }
  return std::shared_ptr<const DataRecords>(std::move(table));
}

}  // namespace korvan
