// The respondent data file "clusdat.%02d": an 8-byte header, then one fixed-size binary record
// per respondent (a 32-bit respondent number and the variables as 32-bit floats), little-endian.
// The run checks read the records once and keep them for the reclassifications; the other passes
// over the respondents read the file again from its start.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace korvan {

struct DataFileHeader {
  std::int16_t standardized = 0;  // non-zero when the data preparation standardized
  std::int16_t centered = 0;      // ... centered
  std::int16_t weighted = 0;      // ... weighted
  std::int16_t file_variables = 0;  // values in every record
};

constexpr int DATA_HEADER_BYTES = 8;

// The header of a file whose values were neither standardized, centered nor weighted.
inline DataFileHeader plain_data_header(int file_variables) {
  DataFileHeader header;
  header.file_variables = static_cast<std::int16_t>(file_variables);
  return header;
}

// One record: the survey's respondent number and the values, in variable order.
struct RespondentRecord {
  std::int32_t respondent_number = 0;
  std::vector<float> values;
};

// The bytes of a data file: the header, then the records as given. A record whose number of
// values differs from the header's makes a damaged file, as some tests want.
std::string data_file_bytes(const DataFileHeader& header, const std::vector<RespondentRecord>& records);

class DataFile {
 public:
  DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  ~DataFile() { close(); }

  // Opens "clusdat.%02d" for reading (nothing is written, so a write-protected file serves);
  // false, with errno saying why, when it cannot be opened.
  bool open(int run_number);
  void close();
  // Back to the first record's header, for the next pass.
  void rewind();
  // Reads the header; false when the file is shorter than a header.
  bool read_data_header(DataFileHeader& header);
  // Reads one record; 1 when all `variables` values were read, -1 otherwise.
  int read_respondent(int variables, float* values, std::int32_t& respondent_id);
  // The next `count` complete records (at most RECORDS_AT_ONCE) where they stand in the buffer,
  // without copying: the values of record r start at floats + r * (1 + variables) + 1. Returns
  // how many complete records there were; respondent_id is that of the last of them.
  int next_records(int count, int variables, const float*& floats, std::int32_t& respondent_id);
  static constexpr int RECORDS_AT_ONCE = 256;
  std::FILE* stream() const { return file_; }

 private:
  // Makes at least `wanted` unread bytes stand in the buffer when the file still has them;
  // returns how many unread bytes stand there.
  std::size_t fill(std::size_t wanted);

  // Makes the buffer hold at least `bytes` bytes, keeping those read.
  void reserve(std::size_t bytes);

  static constexpr std::size_t BUFFER_BYTES = 1 << 20;
  std::FILE* file_ = nullptr;
  // A pass over the respondents reads the whole file in big blocks into this buffer: as large as
  // the file and a word more (so that a full buffer means the file has grown since it was
  // opened, and the buffer grows with it), at most BUFFER_BYTES. Held as floats so that the
  // values can be read in place; filled as bytes, and only the bytes filled are ever read.
  std::unique_ptr<float[]> buffer_;
  std::size_t capacity_ = 0;  // bytes, a whole number of floats
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(buffer_.get()); }
  std::size_t start_ = 0;  // first unread byte
  std::size_t end_ = 0;    // end of the bytes read

};

// A run's records in memory, read once by the run checks and shared read-only by every thread
// of the run's reclassifications: record n is the respondent number's four bytes, then its
// values, in file order and file bytes.
// Leaves the values a table is sized to as they are, where a plain vector would write zeros into
// them: a table of tens of megabytes can then be sized at once and its memory first touched by
// the threads that fill it (the system gives a fresh page its zeros at that first touch).
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <typename U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }
};

struct DataRecords {
  int count = 0;
  int variables = 0;
  std::vector<float, UnfilledAllocator<float>> floats;  // count * stride floats

  int stride() const { return 1 + variables; }
  const float* values(int n) const { return floats.data() + static_cast<std::ptrdiff_t>(n) * stride() + 1; }
};

// Whether "clusdat.%02d" can still be opened as a pass opens it, and still holds `count` complete
// records of `variables` values.
enum class RecordsPresence { PRESENT, NOT_OPENED, SHORT };
RecordsPresence check_records_present(int run_number, int variables, int count);

// Why a step cannot have the run's records: the kind of the data-file error screen
// (engine/run_file_checks.h) and its location code.
struct RecordsFault {
  int kind = 0;
  int location = 0;
};

// The run's `count` records of `variables` values as a step meets them: "clusdat.%02d" must
// still open (kind 1 at `open_location` otherwise) and hold the records (kind 2 at
// `record_location` otherwise). The records are `kept` (the run checks' copy) when it holds
// them, else read from the file now.
std::variant<std::shared_ptr<const DataRecords>, RecordsFault> records_as_met(
    int run_number, int variables, int count, const std::shared_ptr<const DataRecords>& kept, int open_location,
    int record_location);

// N as the run checks find it, without the checks' error screens: the complete records of
// `variables` values in "clusdat.%02d", counted up to `respondents`. Nothing when the file cannot
// be opened or read, or its header gives another number of variables.
std::optional<int> count_data_records(int run_number, int variables, int respondents);

}  // namespace korvan
