// The initial solution file "clusinit.01" of the a priori start, against a fixed data file of six
// respondents: the start accepts exactly what a model of the format accepts, refuses with the
// model's message, and an accepted file gives the model's group means as starting centres.
#include <climits>
#include <cstring>

#include "formats/data_file.h"
#include "engine/engine_state.h"
#include "engine/start_steps.h"
#include "fuzz/fuzz_support.h"
#include "tools/batch_writer.h"

using namespace korvan;

namespace {

constexpr int RESPONDENTS = 6;
constexpr int VARIABLES = 2;
// The run asks for two to four clusters, so each respondent's line in the file carries three group
// numbers, one per cluster count, and a start for k uses only the one for k.
constexpr int MIN_CLUSTERS = 2;
constexpr int MAX_CLUSTERS_RUN = 4;

// Respondent numbers 101 to 106 with values r times 1.5 and 10 minus r squared; respondent 103 (r
// = 2), for example, has 3.0 and 6.0. The same records make the data file and feed the model.
std::vector<RespondentRecord> respondents() {
  std::vector<RespondentRecord> records;
  for (int r = 0; r < RESPONDENTS; ++r) {
    records.push_back({101 + r, {static_cast<float>(r) * 1.5f, 10.0f - static_cast<float>(r * r)}});
  }
  return records;
}

const char* const READ_ERROR = "THERE IS AN ERROR READING THE CLUSINIT FILE.";
const char* const NUMBERS_DIFFER = "RESPONDENT NUMBERS IN CLUSDAT and CLUSINIT DO NOT AGREE.";
const char* const OUT_OF_RANGE = "GROUP NUMBERS IN CLUSINIT ARE NOT WITHIN ACCEPTABLE RANGE.";
const char* const EMPTY_GROUP = "SOME GROUP HAS NO MEMBERS IN CLUSINIT.";

// The file's words, separated by white space.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    // The '\0' test is needed because strchr finds the string's terminator, so without it a NUL
    // byte would split words; here it stays inside a word.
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
  // words_of never yields an empty word, so word[0] exists. A lone sign such as "+" is no number,
  // and "1x" is refused. Once the value reaches 2^50 later digits are skipped, so it cannot
  // overflow and still lies far outside the int32 range.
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
  const char* refusal = nullptr;  // the message; none when accepted
  std::array<std::array<float, VARIABLES>, MAX_CLUSTERS> centres{};
};

// For each respondent the model reads its number, then three group words, keeping the one at j ==
// k. With k = 3, "101 1 2 0" puts 101 in group 2. A bad word refuses even when it is not the k's
// word.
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
    // The number must fit 32 bits before it is compared, else the refusal is a read error.
    if (!number || *number < INT32_MIN || *number > INT32_MAX) return {READ_ERROR, {}};
    if (*number != record.respondent_number) return {NUMBERS_DIFFER, {}};
    long long group = -1;
    for (int j = MIN_CLUSTERS; j <= MAX_CLUSTERS_RUN; ++j) {
      const auto value = read();
      if (!value) return {READ_ERROR, {}};
      // A group outside 16 bits becomes -1 and so is refused as out of range.
      if (j == k) group = *value < INT16_MIN || *value > INT16_MAX ? -1 : *value;
    }
    if (group < 0 || group > k) return {OUT_OF_RANGE, {}};
    // Group 0 leaves the respondent out of every centre.
    if (group == 0) continue;
    ++counts[static_cast<std::size_t>(group)];
    for (int v = 0; v < VARIABLES; ++v) {
      outcome.centres[static_cast<std::size_t>(group - 1)][static_cast<std::size_t>(v)] += record.values[static_cast<std::size_t>(v)];
    }
  }
  // Emptiness is judged only after every record is read, so a range or number refusal on any line
  // wins over an empty group.
  for (int g = 1; g <= k; ++g) {
    if (counts[static_cast<std::size_t>(g)] == 0) return {EMPTY_GROUP, {}};
  }
  for (int g = 1; g <= k; ++g) {
    // If group 1 holds 101 and 103, its centre is (0 + 3) / 2 = 1.5 and (10 + 6) / 2 = 8. The
    // comparison below is bit for bit, so the sums follow the data file's order.
    for (float& value : outcome.centres[static_cast<std::size_t>(g - 1)]) value /= static_cast<float>(counts[static_cast<std::size_t>(g)]);
  }
  return outcome;
}

// Made once at start-up and reused for every input; each input sets the run's control afresh.
EngineState* engine = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_private_folder();
  engine = new EngineState;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clear_folder();
  const std::string text = fuzz::as_string(data, size);
  const std::string data_bytes = data_file_bytes(plain_data_header(VARIABLES), respondents());
  fuzz::write_bytes("clusdat.01", data_bytes);
  fuzz::write_bytes("clusinit.01", text);
  engine->run.control = default_run(1, "a priori", RESPONDENTS, VARIABLES);
  engine->run.control.min_clusters = MIN_CLUSTERS;
  engine->run.control.max_clusters = MAX_CLUSTERS_RUN;
  engine->run.respondents_present = RESPONDENTS;

  for (int k = MIN_CLUSTERS; k <= MAX_CLUSTERS_RUN; ++k) {
    // Cells the start does not write keep -7, which the checks below detect.
    for (auto& row : engine->tables.centres) row.fill(-7.0f);
    const auto log = fuzz::fresh_console();
    const bool refused = fuzz::refused_on_error_screen([&] { start_a_priori(engine->run, engine->tables, k); });
    const Outcome expected = expected_start(text, k);
    FUZZ_CHECK(refused == (expected.refusal != nullptr));
    if (refused) {
      FUZZ_CHECK(log->screens_at_key_waits.size() == 1);
      // The refusal message is looked for on row 12 of the screen shown at the key wait.
      FUZZ_CHECK(screen_row_text(log->screens_at_key_waits.front(), 12).find(expected.refusal) != std::string::npos);
    } else {
      for (std::size_t row = 0; row < MAX_CLUSTERS; ++row) {
        for (std::size_t v = 0; v < VARIABLES; ++v) {
          const float want = row < static_cast<std::size_t>(k) ? expected.centres[row][v] : 0.0f;
          FUZZ_CHECK(std::memcmp(&engine->tables.centres[row][v], &want, sizeof want) == 0);
        }
        // Columns past the run's variables stay as they were.
        FUZZ_CHECK(engine->tables.centres[row][VARIABLES] == -7.0f);
      }
    }
    // The start only reads: both files are unchanged and no other file appears.
    FUZZ_CHECK(fuzz::read_bytes("clusinit.01") == text);
    FUZZ_CHECK(fuzz::read_bytes("clusdat.01") == data_bytes);
    FUZZ_CHECK((fuzz::folder_names() == std::vector<std::string>{"clusdat.01", "clusinit.01"}));
  }
  return 0;
}
