#include "engine/run_file_checks.h"

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/thread_pool.h"
#include "engine/engine_fail.h"
#include "formats/engine_limits.h"
#include "formats/labels_file.h"

namespace korvan {

namespace {

std::uint32_t uint32_at(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// A value as briefly as it can be written and read back the same.
std::string shortest(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

[[noreturn]] void variable_count_error(int variables, int file_variables) {
  engine_fail_boxed(10, 16,
                    {{10, "THERE IS AN ERROR READING THE CLUSDAT FILE."},
                     {12, "Control values indicate " + std::to_string(variables) + " variables,"},
                     {13, "but the clusdat file contains " + std::to_string(file_variables) + " variables."}});
}

// Asks for huge pages over the whole 2 MB pages of a fresh allocation, where the system gives
// them on request: the table then fills with a fault per 2 MB instead of per 4 KB, and every pass
// over it misses the address cache far less. Only a request: refused, nothing changes.
void advise_huge_pages(void* start, std::size_t bytes) {
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{1} << 21;
  const auto first = (reinterpret_cast<std::uintptr_t>(start) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(HUGE_PAGE - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// Parts 0 to count - 1 on the workers given, else on threads of their own (one thread: here).
void run_parts(int count, int threads, WorkSplitter* workers, const std::function<void(int)>& part) {
  if (count > 1 && workers) {
    workers->run(count, part);
  } else if (count > 1 && threads > 1) {
    ThreadPool pool(threads - 1);
    pool.run(count, part);
  } else {
    SerialSplitter serial;
    serial.run(count, part);
  }
}

// Whether any of a record's values is not a finite number within DATA_VALUE_LIMIT either way;
// every value is compared, so that the compiler compares several at once.
bool out_of_range(const float* values, int variables) {
  bool outside = false;
  for (int v = 0; v < variables; ++v) outside |= !(std::fabs(values[v]) <= DATA_VALUE_LIMIT);
  return outside;
}

// The error screen for record `number` (from 1), whose first value out of range it names.
[[noreturn]] void refuse_value(int number, const float* record, int variables) {
  const float* values = record + 1;
  int v = 0;
  while (v + 1 < variables && std::fabs(values[v]) <= DATA_VALUE_LIMIT) ++v;
  const auto respondent_id = static_cast<std::int32_t>(uint32_at(reinterpret_cast<const std::uint8_t*>(record)));
  const std::string where = "Record " + std::to_string(number) + " (respondent " + std::to_string(respondent_id) +
                            "), variable " + std::to_string(v + 1) + ": ";
  if (!std::isfinite(values[v])) data_file_error(2, LOCATION_RUN_CHECKS, where + "not a finite number.");
  data_file_error(2, LOCATION_RUN_CHECKS, where + shortest(values[v]) + " is beyond +-" + shortest(DATA_VALUE_LIMIT) + ".");
}

// Writes a zero into every page of `count` floats, the pages shared among `threads` threads.
void touch_pages(float* floats, std::size_t count, int threads, WorkSplitter* workers) {
  constexpr std::size_t PAGE_FLOATS = 4096 / sizeof(float);
  const std::size_t pages = (count + PAGE_FLOATS - 1) / PAGE_FLOATS;
  const int parts = static_cast<int>(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), 1,
                                                             std::max<std::size_t>(pages, 1)));
  const auto touch = [&](int part) {
    const std::size_t first = pages * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts);
    const std::size_t last = pages * (static_cast<std::size_t>(part) + 1) / static_cast<std::size_t>(parts);
    for (std::size_t page = first; page < last; ++page) floats[page * PAGE_FLOATS] = 0.0f;
  };
  run_parts(parts, threads, workers, touch);
}

}  // namespace

void data_file_error(int kind, int location_code, const std::string& reason) {
  std::vector<MessageLine> lines{
      {12, kind == 1 ? "NO CLUSDAT FILE IS AVAILABLE." : "THERE IS AN ERROR READING THE CLUSDAT FILE."}};
  if (!reason.empty()) lines.push_back({13, reason});
  engine_fail_boxed(11, 17, lines, location_code);
}

std::int16_t check_data_file(int run_number, int variables, int respondents, int needed,
                             DataFileHeader& header, DataRecords* table, int threads, WorkSplitter* workers) {
  DataFile file;
  if (!file.open(run_number) && !file.open(run_number)) data_file_error(1, LOCATION_RUN_CHECKS);
  if (!file.read_data_header(header)) {
    data_file_error(2, LOCATION_RUN_CHECKS, "The file is shorter than its 8-byte header.");
  }
  if (header.file_variables != variables) variable_count_error(variables, header.file_variables);

  int present = 0;
  const std::size_t stride = 1 + static_cast<std::size_t>(std::max(variables, 0));
  if (table) {
    table->variables = variables;
    table->count = 0;
    table->floats.clear();
    // Sized once, not grown by doubling: copying tens of megabytes over and over took longer
    // than reading them. Its pages are first touched on `threads` threads at once: a fresh page
    // costs the system far more than the copy into it (on a virtual machine a whole table's
    // faults on one thread took longer than the rest of a short run), and they are taken
    // together.
    table->floats.resize(static_cast<std::size_t>(std::clamp(respondents, 0, MAX_RESPONDENTS)) * stride);
    advise_huge_pages(table->floats.data(), table->floats.size() * sizeof(float));
    touch_pages(table->floats.data(), table->floats.size(), threads, workers);
  }
  // The records come a batch at a time where they stand in the read buffer, each one a
  // respondent number followed by its values, as the table keeps them; a short last record ends
  // the reading.
  while (present < respondents) {
    const float* batch = nullptr;
    std::int32_t last_id = 0;
    const int complete = file.next_records(std::min(DataFile::RECORDS_AT_ONCE, respondents - present), variables,
                                           batch, last_id);
    if (complete <= 0) break;
    if (table) {
      std::copy_n(batch, stride * static_cast<std::size_t>(complete),
                  table->floats.data() + stride * static_cast<std::size_t>(present));
    }
    // Kept records are looked at once all are read, on the threads; the others here.
    if (!table) {
      for (int r = 0; r < complete; ++r) {
        const float* record = batch + stride * static_cast<std::size_t>(r);
        if (out_of_range(record + 1, variables)) refuse_value(present + r + 1, record, variables);
      }
    }
    present += complete;
  }
  file.close();
  if (table) {
    table->count = present;
    table->floats.resize(stride * static_cast<std::size_t>(present));
    // The first record of the file holding a value out of range, as a reading in file order
    // would meet it: each part finds its own first, and the earliest part's is the one.
    const int parts = std::clamp(threads * 4, 1, std::max(present, 1));
    std::vector<int> first_bad(static_cast<std::size_t>(parts), -1);
    const auto look = [&](int part) {
      const int begin = static_cast<int>(static_cast<long long>(present) * part / parts);
      const int end = static_cast<int>(static_cast<long long>(present) * (part + 1) / parts);
      for (int r = begin; r < end; ++r) {
        if (out_of_range(table->floats.data() + stride * static_cast<std::size_t>(r) + 1, variables)) {
          first_bad[static_cast<std::size_t>(part)] = r;
          return;
        }
      }
    };
    run_parts(parts, threads, workers, look);
    for (const int r : first_bad) {
      if (r >= 0) refuse_value(r + 1, table->floats.data() + stride * static_cast<std::size_t>(r), variables);
    }
  }
  if (present == 0) data_file_error(2, LOCATION_RUN_CHECKS, "The file holds no complete record.");
  if (present < needed) {
    data_file_error(2, LOCATION_RUN_CHECKS,
                    "It holds " + std::to_string(present) + " respondents, fewer than " +
                        std::to_string(needed) + " clusters.");
  }
  return static_cast<std::int16_t>(present);
}

void check_labels_file(int run_number, int variables) {
  const int count = count_labels(run_number);
  if (count == variables) return;
  std::vector<MessageLine> lines{{10, "THERE IS AN ERROR READING THE LABELS FILE."}};
  if (count >= 0) {
    lines.push_back({12, "Control values indicate " + std::to_string(variables) + " variables,"});
    lines.push_back({13, "but the labels file contains " + std::to_string(count) + " labels."});
  } else {
    lines.push_back({12, "No labels file is available."});
  }
  engine_fail_boxed(10, 16, lines);
}

}  // namespace korvan
