// The bytes of the initial solution file "clusinit.01" of the a priori start, all in memory. Its
// reader reads each word as a model of the format does. The a priori start's computation reads
// them through that reader against the records of six respondents: it accepts exactly what a
// model of the format accepts, refuses with the model's fault, and an accepted file gives the
// model's group means as starting centres. (The engine's step around it, which opens the file and
// shows a fault's error screen, is tested in tests/start_steps_test.cpp.)
#include <bit>
#include <climits>
#include <cstring>

#include "engine/core/starting_points.h"
#include "formats/byte_stream.h"
#include "formats/data_file.h"
#include "formats/initial_solution_file.h"
#include "fuzz/fuzz_support.h"

using namespace korvan;

namespace {

constexpr int RESPONDENTS = 6;
constexpr int VARIABLES = 2;
constexpr int MIN_CLUSTERS = 2;
constexpr int MAX_CLUSTERS_RUN = 4;

std::vector<RespondentRecord> respondents() {
  std::vector<RespondentRecord> records;
  for (int r = 0; r < RESPONDENTS; ++r) {
    records.push_back({101 + r, {static_cast<float>(r) * 1.5f, 10.0f - static_cast<float>(r * r)}});
  }
  return records;
}

constexpr StartFault READ_ERROR = StartFault::INITIAL_SOLUTION_UNREADABLE;
constexpr StartFault NUMBERS_DIFFER = StartFault::RESPONDENT_NUMBERS_DIFFER;
constexpr StartFault OUT_OF_RANGE = StartFault::GROUP_OUT_OF_RANGE;
constexpr StartFault EMPTY_GROUP = StartFault::EMPTY_GROUP;

// The file's words, separated by white space.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c != '\0' && std::strchr(" \t\r\n\v\f", c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// A word that is a whole number (an optional sign, then digits only), as a value clamped to
// well beyond any range checked.
std::optional<long long> whole_number(const std::string& word) {
  std::size_t p = word[0] == '-' || word[0] == '+' ? 1 : 0;
  if (p == word.size()) return std::nullopt;
  long long value = 0;
  for (; p < word.size(); ++p) {
    if (word[p] < '0' || word[p] > '9') return std::nullopt;
    if (value < (1LL << 50)) value = value * 10 + (word[p] - '0');
  }
  return word[0] == '-' ? -value : value;
}

struct Outcome {
  std::optional<StartFault> refusal;  // none when accepted
  std::array<std::array<float, VARIABLES>, MAX_CLUSTERS> centres{};
};

Outcome expected_start(const std::string& text, int k) {
  const std::vector<RespondentRecord> records = respondents();
  const std::vector<std::string> words = words_of(text);
  std::size_t next = 0;
  auto read = [&]() -> std::optional<long long> {
    if (next >= words.size()) return std::nullopt;
    return whole_number(words[next++]);
  };
  Outcome outcome;
  std::array<int, MAX_CLUSTERS + 1> counts{};
  for (const RespondentRecord& record : records) {
    const auto number = read();
    if (!number || *number < INT32_MIN || *number > INT32_MAX) return {READ_ERROR, {}};
    if (*number != record.respondent_number) return {NUMBERS_DIFFER, {}};
    long long group = -1;
    for (int j = MIN_CLUSTERS; j <= MAX_CLUSTERS_RUN; ++j) {
      const auto value = read();
      if (!value) return {READ_ERROR, {}};
      if (j == k) group = *value < INT16_MIN || *value > INT16_MAX ? -1 : *value;
    }
    if (group < 0 || group > k) return {OUT_OF_RANGE, {}};
    if (group == 0) continue;
    ++counts[static_cast<std::size_t>(group)];
    for (int v = 0; v < VARIABLES; ++v) {
      outcome.centres[static_cast<std::size_t>(group - 1)][static_cast<std::size_t>(v)] += record.values[static_cast<std::size_t>(v)];
    }
  }
  for (int g = 1; g <= k; ++g) {
    if (counts[static_cast<std::size_t>(g)] == 0) return {EMPTY_GROUP, {}};
  }
  for (int g = 1; g <= k; ++g) {
    for (float& value : outcome.centres[static_cast<std::size_t>(g - 1)]) value /= static_cast<float>(counts[static_cast<std::size_t>(g)]);
  }
  return outcome;
}

// The reader, word by word over the bytes in memory: respondent numbers and group numbers in
// turn, as the model reads each word.
void check_reader(const std::string& text) {
  ByteStream in(text);
  InitialSolutionReader reader(in);
  const std::vector<std::string> words = words_of(text);
  for (std::size_t w = 0; w < words.size(); ++w) {
    const auto number = whole_number(words[w]);
    if (w % 2 == 0) {
      const auto got = reader.next_respondent_number();
      const bool fits = number && *number >= INT32_MIN && *number <= INT32_MAX;
      FUZZ_CHECK(got.has_value() == fits);
      if (fits) FUZZ_CHECK(*got == *number);
      continue;
    }
    std::int16_t group = -7;
    const GroupWord got = reader.next_group(group);
    if (!number) {
      FUZZ_CHECK(got == GroupWord::UNREADABLE);
    } else if (*number < INT16_MIN || *number > INT16_MAX) {
      FUZZ_CHECK(got == GroupWord::OUT_OF_RANGE);
    } else {
      FUZZ_CHECK(got == GroupWord::GROUP && group == *number);
    }
  }
  std::int16_t group = 0;
  FUZZ_CHECK(reader.next_group(group) == GroupWord::UNREADABLE);
  FUZZ_CHECK(!reader.next_respondent_number());
}

// The reader as the a priori start takes its words.
class ReaderWords final : public InitialSolutionWords {
 public:
  explicit ReaderWords(InitialSolutionReader& reader) : reader_(reader) {}
  std::optional<std::int32_t> next_respondent_number() override { return reader_.next_respondent_number(); }
  GroupWord next_group(std::int16_t& group) override { return reader_.next_group(group); }

 private:
  InitialSolutionReader& reader_;
};

// The six respondents' records as the run checks keep them: each respondent number's bytes, then
// its values.
DataRecords records_in_memory() {
  DataRecords records;
  records.variables = VARIABLES;
  for (const RespondentRecord& record : respondents()) {
    records.floats.push_back(std::bit_cast<float>(record.respondent_number));
    records.floats.insert(records.floats.end(), record.values.begin(), record.values.end());
    ++records.count;
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const DataRecords records = records_in_memory();
  const std::string text = fuzz::as_string(data, size);
  check_reader(text);
  const StartRecords start_records{&records, RESPONDENTS, RESPONDENTS};

  for (int k = MIN_CLUSTERS; k <= MAX_CLUSTERS_RUN; ++k) {
    CentreTable centres;
    for (auto& row : centres) row.fill(-7.0f);
    ByteStream in(text);
    InitialSolutionReader reader(in);
    ReaderWords words(reader);
    const std::optional<StartError> error =
        a_priori_centres(start_records, &words, {VARIABLES, MIN_CLUSTERS, MAX_CLUSTERS_RUN}, k, centres);
    const Outcome expected = expected_start(text, k);
    FUZZ_CHECK(error.has_value() == expected.refusal.has_value());
    if (error) {
      FUZZ_CHECK(error->fault == *expected.refusal);
      continue;
    }
    for (std::size_t row = 0; row < MAX_CLUSTERS; ++row) {
      for (std::size_t v = 0; v < VARIABLES; ++v) {
        const float want = row < static_cast<std::size_t>(k) ? expected.centres[row][v] : 0.0f;
        FUZZ_CHECK(std::memcmp(&centres[row][v], &want, sizeof want) == 0);
      }
      // Columns past the run's variables stay as they were.
      FUZZ_CHECK(centres[row][VARIABLES] == -7.0f);
    }
  }
  return 0;
}
