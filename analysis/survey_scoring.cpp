/*
 * Assigns the rows of a survey to the segments of one solution of a finished run and writes the
 * survey with a segment column and a second column appended. bundle_of_run collects what scoring
 * needs from the run's records into a ScoringBundle, which save_bundle can write out: centres,
 * preparation constants, outlier rule, segment sizes, and a typing rule when one fits the
 * solution. score_survey checks the output, finds the needed columns and passes the survey to one
 * of four writers. Each writer drives score_rows, which parses rows into fixed-size batches, has
 * BatchScorer place them by nearest centre through SegmentScorer or by the typing rule, and hands
 * every row back in file order. score_summary_lines compares the new segment shares with the
 * study's.
 */
#include "analysis/survey_scoring.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <optional>

#include "analysis/sav_merge.h"
#include "analysis/typing_tool.h"
#include "analysis/workbook_file.h"
#include "engine/core/reclassification.h"
#include "engine/core/thread_pool.h"
#include "formats/engine_limits.h"
#include "formats/file_names.h"
#include "formats/run_record.h"
#include "formats/study_files.h"
#include "output/file_replacement.h"
#include "output/text_format.h"
#include "prep/preprocessing.h"
#include "results/analysis_error.h"
#include "statistics/typing_rule.h"
#include "survey/column_selection.h"
#include "survey/csv_records.h"
#include "survey/message_text.h"
#include "survey/prep_error.h"
#include "survey/stat_survey.h"
#include "survey/stat_survey_writing.h"
#include "survey/survey_file.h"
#include "survey/survey_values.h"

namespace korvan {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// gmtime_r gives UTC fields, and "%Y-%m-%d %H:%M:%S" yields 19 characters, well within the 32-byte
// buffer.
std::string utc_time_text(std::time_t time) {
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// A squared distance as briefly as it reads back to the same double.
std::string distance_text(double distance) {
  char text[32];
  // std::to_chars without a format gives the shortest text that parses back to the same double,
  // which fits easily in 32 characters.
  const auto result = std::to_chars(text, text + sizeof text, distance);
  return std::string(text, result.ptr);
}

}  // namespace

// ---- The bundle of a run's solution ----

ScoringBundle bundle_of_run(int run_number, int clusters) {
  RunRecord record;
  std::optional<PrepRecord> prep;
  try {
    // Both record readers' errors are turned into AnalysisError, so callers handle one error type.
    record = read_run_record(run_number);
    prep = read_prep_record(run_number);
  } catch (const RunRecordError& error) {
    throw AnalysisError(error.what());
  } catch (const PrepRecordError& error) {
    throw AnalysisError(error.what());
  }
  const std::string solutions = run_record_file_name(run_number);
  // The solution is picked by its number of clusters; the first section with that count is used.
  const auto section = std::find_if(record.sections.begin(), record.sections.end(),
                                    [clusters](const SectionFigures& s) { return s.clusters == clusters; });
  if (section == record.sections.end()) {
    throw AnalysisError(solutions + " holds no solution of " + std::to_string(clusters) + " clusters.");
  }
  // A section without centres cannot be scored, because scoring measures distances to those
  // centres.
  if (section->centres.empty()) {
    throw AnalysisError(solutions + " was written before the engine recorded the final centres: run the batch again "
                        "to score with its solutions.");
  }
  if (!prep || !prep->details) {
    throw AnalysisError("Run " + std::to_string(run_number) + " was prepared before clusprep recorded the survey's " +
                        "columns and constants in " + prep_record_file_name(run_number) +
                        ": prepare the run again to score with it.");
  }
  // SegmentScorer pairs each prepared variable with a centre coordinate, so the preparation record
  // and the run record must name the same number of variables.
  if (prep->details->variables.size() != static_cast<std::size_t>(record.run.variables)) {
    throw AnalysisError(prep_record_file_name(run_number) + " and " + solutions +
                        " do not name the same number of variables: they are of different preparations.");
  }
  ScoringBundle bundle;
  bundle.run_number = run_number;
  bundle.title = record.run.title;
  struct stat status {};
  // The date is the UTC modification time of the run-record file, or empty when stat fails.
  bundle.date = ::stat(solutions.c_str(), &status) == 0 ? utc_time_text(status.st_mtime) : "";
  bundle.preparation = *prep->details;
  bundle.clusters = clusters;
  bundle.centres = section->centres;
  bundle.outlier_distance = record.run.outlier_distance;
  bundle.outlier_threshold = section->outlier_threshold;
  // Segments are numbered from 1 and sized from section->sizes[c - 1]; for 3 clusters they are
  // "Segment 1" to "Segment 3" with sizes[0] to sizes[2].
  for (int c = 1; c <= clusters; ++c) {
    bundle.segments.push_back({c, "Segment " + std::to_string(c), section->sizes[static_cast<std::size_t>(c - 1)]});
  }
  bundle.study_respondents = record.respondents;
  bundle.study_outliers = section->outliers;
  try {
    const std::optional<TypingRecord> typing = read_typing_record(run_number);
    // A rule made of an earlier batch's solution counts other respondents or outliers: left out.
    const bool of_this_solution = typing && typing->clusters == clusters && typing->outliers == section->outliers &&
                                  typing->respondents + typing->outliers + typing->without_row == record.respondents;
    // A rule is bundled only when it was made from survey answers; otherwise bundle.typing stays
    // empty and typed scoring is refused later.
    if (of_this_solution && typing->survey_answers) bundle.typing = bundle_typing_rule(*typing);
  } catch (const TypingRecordError& error) {
    throw AnalysisError(error.what());
  }
  return bundle;
}

void save_bundle(const ScoringBundle& bundle, const std::string& path) {
  // After an empty name, study_output_refusal decides; the bundle's own file name for this run
  // goes as its third argument, as score_survey passes the names of its scored files.
  if (path.empty()) throw AnalysisError("Name the file for the bundle.");
  if (const std::string refusal = study_output_refusal(path, {}, {scoring_bundle_file_name(bundle.run_number)});
      !refusal.empty()) {
    throw AnalysisError("Cannot write " + quoted(path) + ": " + refusal + ".");
  }
  // The whole bundle text is written in one replace_file_contents call; false leaves the reason in
  // errno.
  if (!replace_file_contents(path, scoring_bundle_text(bundle))) {
    throw AnalysisError("Cannot write " + quoted(path) + ": " + std::strerror(errno) + ".");
  }
}

// ---- The scorer ----

struct SegmentScorer::Tables {
  // Holds the centres, the cluster count k, per-variable constants in preparation order, and the
  // outlier rule with its threshold; the constructor builds it in a shared_ptr.
  CentreTable centres{};
  int k = 0;
  std::vector<VariableConstants> constants;
  bool outlier_rule = false;
  double threshold = 0.0;
};

SegmentScorer::SegmentScorer(const ScoringBundle& bundle) {
  auto tables = std::make_shared<Tables>();
  tables->k = bundle.clusters;
  // The variable count comes from the preparation, and every row passed to prepare must hold that
  // many values in the same order.
  variables_ = static_cast<int>(bundle.preparation.variables.size());
  for (std::size_t c = 0; c < bundle.centres.size(); ++c) {
    // Copies each centre's coordinates into its row of the centre table.
    std::copy(bundle.centres[c].begin(), bundle.centres[c].end(), tables->centres[c].begin());
  }
  for (const PrepVariable& variable : bundle.preparation.variables) {
    // Constants are stored in the preparation's variable order, the same order in which
    // survey_columns lists the survey's columns.
    tables->constants.push_back({variable.fill_value, variable.mean, variable.deviation, variable.weight});
  }
  // As in the engine's passes: a respondent is set aside when the run sets outliers aside and its
  // squared distance is above the threshold of the last pass.
  tables->outlier_rule = bundle.outlier_distance != 0 && bundle.outlier_threshold.has_value();
  // With no threshold recorded, outlier_rule is false and this 0.0 is never compared.
  tables->threshold = bundle.outlier_threshold.value_or(0.0);
  tables_ = std::move(tables);
}

// Each value goes through prepared_value with its column's constants; the result must be a number
// and, once narrowed to float, no larger in magnitude than DATA_VALUE_LIMIT. On false the
// remaining entries of prepared are left unwritten, and the caller zeroes them.
bool SegmentScorer::prepare(const double* survey_values, float* prepared) const {
  for (int v = 0; v < variables_; ++v) {
    const double value = prepared_value(survey_values[v], tables_->constants[static_cast<std::size_t>(v)]);
    const auto single = static_cast<float>(value);
    // The negated comparison also fails for an infinite float, as when a double too large for
    // float is narrowed.
    if (std::isnan(value) || !(std::fabs(single) <= DATA_VALUE_LIMIT)) return false;
    prepared[v] = single;
  }
  return true;
}

// nearest_centres writes 0-based centre indices and squared distances for count rows, each with
// variables_ values.
void SegmentScorer::score(const float* prepared, int count, std::int16_t* segment, double* distance) const {
  nearest_centres(tables_->centres, tables_->k, variables_, prepared, count, variables_, segment, distance);
  for (int r = 0; r < count; ++r) {
    // Shifts to segments 1..k, and with the outlier rule a distance strictly above the threshold
    // gives segment 0. Example: index 2 at distance 5.1 with threshold 4.0 becomes 3, then 0; a
    // distance exactly equal to the threshold stays.
    segment[r] = static_cast<std::int16_t>(segment[r] + 1);
    if (tables_->outlier_rule && distance[r] > tables_->threshold) segment[r] = 0;
  }
}

// ---- Reading the survey and scoring it in batches ----

namespace {

enum class ScoreOutput { CSV, WORKBOOK, SPSS };

// Reuses the merge's ending rules but replaces its refusal with a message about the scored survey.
ScoreOutput score_output_of(const std::string& path) {
  try {
    switch (merge_output_of(path)) {
      case MergeOutput::CSV: return ScoreOutput::CSV;
      case MergeOutput::WORKBOOK: return ScoreOutput::WORKBOOK;
      case MergeOutput::SPSS: return ScoreOutput::SPSS;
    }
  } catch (const AnalysisError&) {
  }
  throw AnalysisError(quoted(path) + ": the scored survey is written as a CSV export (.csv, .tsv or .txt), an Excel "
                      "workbook (.xlsx) or an SPSS file (.sav); name a file with one of these endings.");
}

// The survey's columns that place a respondent: the clustering variables, or the typing questions.
std::vector<std::string> columns_read(const ScoringBundle& bundle, const ScoreRequest& request) {
  // For typing, score_survey has already checked that bundle.typing is present before this runs.
  if (request.typing) return bundle.typing->columns;
  std::vector<std::string> columns;
  for (const PrepVariable& variable : bundle.preparation.variables) columns.push_back(variable.column);
  return columns;
}

// The second appended column holds the typing rule's score for typed scoring, and the squared
// distance otherwise.
const char* second_column(const ScoreRequest& request) {
  return request.typing ? TYPING_SCORE_COLUMN : SQUARED_DISTANCE_COLUMN;
}

// Where the clustering variables and the respondent numbers are in the survey.
struct SurveyColumns {
  // respondent is a 0-based index into header.names, and variables holds one index per column
  // read, in the bundle's order.
  CsvHeader header;
  int respondent = 0;
  std::vector<int> variables;  // in the bundle's order
};

SurveyColumns survey_columns(const ScoringBundle& bundle, const ScoreRequest& request) {
  SurveyColumns columns;
  try {
    columns.header = read_survey_header(request.survey_path);
    columns.respondent = find_column(columns.header.names, request.respondent_column);
  } catch (const PrepError& error) {
    throw AnalysisError(error.what());
  }
  const std::vector<std::string>& names = columns.header.names;
  std::vector<std::string> absent;
  // Names must match exactly (case-sensitive). Every absent column is collected before throwing,
  // so one message lists them all.
  for (const std::string& column : columns_read(bundle, request)) {
    const auto found = std::find(names.begin(), names.end(), column);
    if (found == names.end()) {
      absent.push_back(quoted(column));
    } else {
      columns.variables.push_back(static_cast<int>(found - names.begin()));
    }
  }
  if (!absent.empty()) {
    std::string list;
    for (const std::string& name : absent) list += (list.empty() ? "" : ", ") + name;
    const char* what = request.typing ? (absent.size() == 1 ? " typing question" : " typing questions")
                                      : (absent.size() == 1 ? " clustering variable" : " clustering variables");
    // One absent column reads "has no column \"q1\", a clustering variable of run 5"; two read
    // "has no column \"q1\", \"q2\", clustering variables of run 5".
    throw AnalysisError(quoted(request.survey_path) + " has no column " + list + (absent.size() == 1 ? ", a" : ",") +
                        what + " of run " + std::to_string(bundle.run_number) + "; nothing is written.");
  }
  // A survey that already has a column named like an appended one is refused, so the output never
  // holds two columns of the same name.
  for (const char* appended : {SEGMENT_COLUMN, second_column(request)}) {
    if (std::find(names.begin(), names.end(), appended) != names.end()) {
      throw AnalysisError(quoted(request.survey_path) + " already has a column " + quoted(appended) +
                          ", the name of an appended column; rename it first. Nothing is written.");
    }
  }
  return columns;
}

// A cell that holds no value: empty, or one of the usual marks of a missing value.
bool is_missing_mark(std::string_view text) {
  // Spaces and tabs around the text are ignored, and an empty or all-blank cell counts as missing.
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return true;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Comparison is case-insensitive, so " N/A " and "NaN" are missing marks while "-" is not.
  return lower == "na" || lower == "n/a" || lower == "." || lower == "nan";
}

// The rows of a batch as they wait for their segments, and the segments when found.
constexpr int BATCH = 1 << 14;
// A batch holds 16384 rows and is cut into blocks of 256, so a full batch gives 64 blocks for the
// threads.
constexpr int BLOCK = 256;

// Per-row arrays are laid out row by row: row r's survey and prepared values start at r times the
// column count. usable, segment and distance take one entry per row, and cells grows with the rows
// only when the writer asked for them.
struct Batch {
  int count = 0;
  std::vector<double> survey_values;
  std::vector<float> prepared;
  std::vector<char> usable;
  std::vector<std::int16_t> segment;
  std::vector<double> distance;
  std::vector<std::vector<std::string>> cells;  // when the output needs the rows' cells
};

class BatchScorer {
 public:
  // scorer_ is declared before variables_, so it is built first and scorer_.variables() is valid
  // in this initializer.
  BatchScorer(const ScoringBundle& bundle, int threads, bool typing) : scorer_(bundle), variables_(scorer_.variables()) {
    if (typing) {
      rule_.emplace();
      // For typing, the rule's questions are positions 0..n-1 of each row, and variables_ becomes
      // the number of typing questions, so the buffers are sized to the columns actually read.
      for (std::size_t q = 0; q < bundle.typing->columns.size(); ++q) rule_->questions.push_back(static_cast<int>(q));
      rule_->coefficients = bundle.typing->coefficients;
      rule_->constants = bundle.typing->constants;
      variables_ = static_cast<int>(bundle.typing->columns.size());
    }
    const auto v = static_cast<std::size_t>(variables_);
    batch_.survey_values.resize(BATCH * v);
    batch_.prepared.resize(BATCH * v);
    batch_.usable.resize(BATCH);
    batch_.segment.resize(BATCH);
    batch_.distance.resize(BATCH);
    // With one thread or fewer there is no pool, and score() runs the blocks through
    // SerialSplitter.
    if (threads > 1) pool_.emplace(threads - 1);
  }
  Batch& batch() { return batch_; }
  bool full() const { return batch_.count == BATCH; }

  // Prepares and scores the rows of the batch, in blocks that any thread may take: each block
  // writes only its own rows, so the results are the same at any thread count.
  void score() {
    const int v = variables_;
    // The block count is rounded up: 600 rows give 3 blocks, the last of 88 rows.
    const int blocks = (batch_.count + BLOCK - 1) / BLOCK;
    const auto block = [&](int b) {
      const int first = b * BLOCK;
      const int count = std::min(BLOCK, batch_.count - first);
      if (rule_) {
        type(first, count);
        return;
      }
      for (int r = first; r < first + count; ++r) {
        float* prepared = &batch_.prepared[static_cast<std::size_t>(r) * static_cast<std::size_t>(v)];
        batch_.usable[static_cast<std::size_t>(r)] =
            scorer_.prepare(&batch_.survey_values[static_cast<std::size_t>(r) * static_cast<std::size_t>(v)], prepared);
        // An unusable row's prepared values are zeroed so the distance step reads defined numbers;
        // score_rows later replaces that row's segment with -1.
        if (!batch_.usable[static_cast<std::size_t>(r)]) std::fill(prepared, prepared + v, 0.0f);
      }
      scorer_.score(&batch_.prepared[static_cast<std::size_t>(first) * static_cast<std::size_t>(v)], count,
                    &batch_.segment[static_cast<std::size_t>(first)], &batch_.distance[static_cast<std::size_t>(first)]);
    };
    if (pool_) {
      pool_->run(blocks, block);
    } else {
      SerialSplitter serial;
      serial.run(blocks, block);
    }
  }

 private:
  // The typing rule's segment and winning score of each row answering every question.
  void type(int first, int count) {
    // A row is usable only when every answer is finite. Its score is the winning segment's
    // constant plus the dot product of that segment's coefficients with the answers. Example:
    // constant 1.5, coefficients {2, -1} and answers {3, 4} give 1.5 + 6 - 4 = 3.5.
    const auto v = static_cast<std::size_t>(variables_);
    for (int r = first; r < first + count; ++r) {
      const auto row = static_cast<std::size_t>(r);
      const double* answers = &batch_.survey_values[row * v];
      batch_.usable[row] = std::all_of(answers, answers + v, [](double x) { return std::isfinite(x); });
      if (!batch_.usable[row]) continue;
      // classify's result is used as a 1-based segment: entry segment - 1 selects the constants
      // and coefficients.
      const int segment = rule_->classify(answers);
      double score = rule_->constants[static_cast<std::size_t>(segment - 1)];
      for (std::size_t q = 0; q < v; ++q) score += rule_->coefficients[static_cast<std::size_t>(segment - 1)][q] * answers[q];
      batch_.segment[row] = static_cast<std::int16_t>(segment);
      batch_.distance[row] = score;
    }
  }

  SegmentScorer scorer_;
  int variables_ = 0;
  std::optional<DiscriminantRule> rule_;
  Batch batch_;
  std::optional<ThreadPool> pool_;
};

// Reads the survey's rows, scores them a batch at a time, and hands each row in file order to
// `on_scored` with its batch and place in it (a segment of -1 where a value is missing).
void score_rows(const ScoringBundle& bundle, const ScoreRequest& request, const SurveyColumns& columns,
                bool keep_cells, const std::function<void(const CsvHeader&)>& on_header,
                const std::function<void(const Batch&, int)>& on_scored, ScoreCounts& counts) {
  // Index 0 of counts.segments counts outliers and indexes 1..clusters count the segments.
  BatchScorer scorer(bundle, request.threads, request.typing);
  Batch& batch = scorer.batch();
  const auto v = columns.variables.size();
  counts.segments.assign(static_cast<std::size_t>(bundle.clusters) + 1, 0);
  // Unusable rows are marked -1 and counted as missing. Each row then goes to on_scored in order
  // before the batch is emptied; cells are cleared with it so batch.cells[r] stays aligned with
  // row r.
  const auto flush = [&] {
    scorer.score();
    for (int r = 0; r < batch.count; ++r) {
      if (!batch.usable[static_cast<std::size_t>(r)]) {
        batch.segment[static_cast<std::size_t>(r)] = -1;
        ++counts.missing;
      } else {
        ++counts.segments[static_cast<std::size_t>(batch.segment[static_cast<std::size_t>(r)])];
      }
      on_scored(batch, r);
    }
    batch.count = 0;
    if (keep_cells) batch.cells.clear();
  };
  const char delimiter = columns.header.delimiter;
  const auto on_row = [&](const CsvRow& row) {
    // The respondent number is only checked, not stored; one bad number stops the whole scoring.
    // The message says whether the number is missing or not a number.
    const std::string& id_text = row.cells[static_cast<std::size_t>(columns.respondent)];
    if (!parse_respondent_number(id_text)) {
      throw AnalysisError(quoted(request.survey_path) + ", " + row_place(columns.header, row.line) + ": " +
                          (is_missing_mark(id_text) ? std::string("the respondent number is missing")
                                                    : quoted(id_text) + " is not a respondent number") +
                          "; nothing is written.");
    }
    double* values = &batch.survey_values[static_cast<std::size_t>(batch.count) * v];
    for (std::size_t i = 0; i < v; ++i) {
      const std::string& text = row.cells[static_cast<std::size_t>(columns.variables[i])];
      // Text that is neither a number nor a missing mark stops the scoring. A missing mark becomes
      // NaN, which prepared_value then receives with the column's constants, or which makes a
      // typed row unusable.
      const std::optional<double> value = parse_survey_value(text, delimiter);
      if (!value && !is_missing_mark(text)) {
        throw AnalysisError(quoted(request.survey_path) + ", " + row_place(columns.header, row.line) + ", column " +
                            quoted(columns.header.names[static_cast<std::size_t>(columns.variables[i])]) + ": " +
                            quoted(text) + " is not a number; nothing is written.");
      }
      values[i] = value ? *value : std::numeric_limits<double>::quiet_NaN();
    }
    if (keep_cells) batch.cells.push_back(row.cells);
    ++batch.count;
    ++counts.rows;
    // A full batch is scored at once, so memory stays bounded by BATCH rows whatever the survey's
    // size.
    if (scorer.full()) flush();
  };
  std::vector<int> needed;
  // Without kept cells, the reader is given only the scored columns and the respondent column.
  if (!keep_cells) {
    needed = columns.variables;
    needed.push_back(columns.respondent);
  }
  try {
    read_survey(request.survey_path, on_header, on_row, CellBlanks::TRIM, needed);
  } catch (const PrepError& error) {
    throw AnalysisError(error.what());
  }
  // Scores the last, partly filled batch.
  if (batch.count > 0) flush();
  if (counts.rows == 0) throw AnalysisError(quoted(request.survey_path) + " holds no respondents; nothing is written.");
}

// Rows with segment -1 get empty cells; the others get their segment number and distance text.
std::string segment_text(const Batch& batch, int r) {
  const int segment = batch.segment[static_cast<std::size_t>(r)];
  return segment < 0 ? std::string() : std::to_string(segment);
}

std::string distance_cell(const Batch& batch, int r) {
  return batch.segment[static_cast<std::size_t>(r)] < 0 ? std::string()
                                                        : distance_text(batch.distance[static_cast<std::size_t>(r)]);
}

// The whole output goes to a temporary file beside the target, renamed over it at the end: a
// refusal halfway leaves nothing written.
class StreamedOutput {
 public:
  // The temporary is made for the path resolve_output_path returns; an invalid temporary is
  // reported with errno.
  explicit StreamedOutput(const std::string& path) : path_(path), temporary_(resolved_output_path(path)) {
    if (!temporary_.valid()) throw AnalysisError("Cannot write " + quoted(path) + ": " + std::strerror(errno) + ".");
  }
  void put(std::string_view bytes) {
    pending_ += bytes;
    // Output gathers in memory and is written once 4 MiB (1 << 22 bytes) are pending.
    if (pending_.size() >= (1 << 22)) flush();
  }
  void finish() {
    // Pending bytes are written before the rename, so the target receives the whole output.
    flush();
    if (!temporary_.rename_over_target()) {
      throw AnalysisError("Cannot write " + quoted(path_) + ": " + std::strerror(errno) + ".");
    }
  }

 private:
  void flush() {
    if (!write_all(temporary_.descriptor(), pending_)) {
      throw AnalysisError("Cannot write " + quoted(path_) + ": " + std::strerror(errno) + ".");
    }
    pending_.clear();
  }
  std::string path_;
  ReplacementTemporary temporary_;
  std::string pending_;
};

// A CSV survey: every byte of it as it is, the two cells appended to its header and its rows.
ScoreCounts scored_csv_of_csv(const ScoringBundle& bundle, const ScoreRequest& request, const SurveyColumns& columns) {
  ScoreCounts counts;
  std::ifstream raw(request.survey_path, std::ios::binary);
  if (!raw) throw AnalysisError("Cannot open " + quoted(request.survey_path) + ": " + std::strerror(errno) + ".");
  const char delimiter = columns.header.delimiter;
  // The raw bytes are read as records alongside the survey reader, with the same delimiter, so
  // each scored row can be matched to its own bytes.
  CsvRecordStream records(raw, delimiter);
  StreamedOutput output(request.output_path);
  std::string bytes;
  CsvRecord record;
  const auto changed = [&] {
    return AnalysisError(quoted(request.survey_path) + ": its rows are not those its line ends give, or it changed "
                         "while it was read; nothing is written.");
  };
  // Copies records up to the next that has cells (the header) or is no blank row (a data row).
  const auto copy_to_next = [&](bool header) {
    for (;;) {
      if (!records.next(bytes, record)) throw changed();
      if (header ? record.has_cells : !record.blank) return;
      output.put(bytes);
    }
  };
  const auto with_cells = [&](const std::string& first, const std::string& second) {
    // The appended cells go in at cells_end, before the record's line end, and the rest of the
    // record's bytes follow unchanged.
    output.put(std::string_view(bytes).substr(0, record.cells_end));
    output.put(std::string(1, delimiter) + first + delimiter + second);
    output.put(std::string_view(bytes).substr(record.cells_end));
  };
  // The reader's callbacks drive the byte stream: the header callback advances to the header
  // record and each scored row advances to the next non-blank record, keeping the two in step.
  score_rows(
      bundle, request, columns, false,
      [&](const CsvHeader&) {
        copy_to_next(true);
        with_cells(SEGMENT_COLUMN, second_column(request));
      },
      [&](const Batch& batch, int r) {
        copy_to_next(false);
        with_cells(segment_text(batch, r), distance_cell(batch, r));
      },
      counts);
  // After the last scored row only blank records may remain; a non-blank one means the reader saw
  // fewer rows than the bytes hold.
  while (records.next(bytes, record)) {
    if (!record.blank) throw changed();
    output.put(bytes);
  }
  output.finish();
  return counts;
}

// A statistical file as a CSV: its names and cells as the survey reader gives them.
ScoreCounts scored_csv_of_stat(const ScoringBundle& bundle, const ScoreRequest& request, const SurveyColumns& columns) {
  ScoreCounts counts;
  StreamedOutput output(request.output_path);
  // Every line is rebuilt: cells through csv_cell, comma-separated, ending in CR LF.
  const auto line = [&](const std::vector<std::string>& cells, const std::string& first, const std::string& second) {
    std::string text;
    for (const std::string& cell : cells) (text += csv_cell(cell)) += ',';
    output.put(text + first + ',' + second + "\r\n");
  };
  score_rows(
      bundle, request, columns, true,
      [&](const CsvHeader& header) { line(header.names, SEGMENT_COLUMN, second_column(request)); },
      [&](const Batch& batch, int r) {
        line(batch.cells[static_cast<std::size_t>(r)], segment_text(batch, r), distance_cell(batch, r));
      },
      counts);
  output.finish();
  return counts;
}

// An Excel workbook: the sheet "Scored", the survey's cells as numbers and texts, then the two
// columns; rows counted first, then read again while the sheet is written.
ScoreCounts scored_workbook(const ScoringBundle& bundle, const ScoreRequest& request, const SurveyColumns& columns) {
  // The first pass reads only the respondent column to count the rows, since the sheet needs its
  // row count before the rows stream.
  long rows = 0;
  try {
    read_survey(request.survey_path, [](const CsvHeader&) {}, [&](const CsvRow&) { ++rows; }, CellBlanks::TRIM,
                {columns.respondent});
  } catch (const PrepError& error) {
    throw AnalysisError(error.what());
  }
  WorkbookSheet sheet;
  sheet.name = "Scored";
  std::vector<SheetCell> header;
  for (const std::string& name : columns.header.names) header.emplace_back(workbook_text(name));
  header.emplace_back(std::string(SEGMENT_COLUMN));
  header.emplace_back(std::string(second_column(request)));
  sheet.rows.push_back(header);
  sheet.streamed_rows = rows;
  ScoreCounts counts;
  const char delimiter = columns.header.delimiter;
  // stream_rows scores the survey again, reading every cell this time, and puts one sheet row per
  // survey row.
  sheet.stream_rows = [&](const SheetRowSink& put) {
    std::vector<SheetCell> cells;
    score_rows(
        bundle, request, columns, true, [](const CsvHeader&) {},
        [&](const Batch& batch, int r) {
          cells.clear();
          for (const std::string& text : batch.cells[static_cast<std::size_t>(r)]) {
            // An empty cell becomes a blank cell, text that parses as a number becomes a number,
            // and anything else stays text.
            if (text.empty()) {
              cells.emplace_back(std::monostate{});
            } else if (const std::optional<double> number = parse_survey_value(text, delimiter)) {
              cells.emplace_back(*number);
            } else {
              cells.emplace_back(workbook_text(text));
            }
          }
          const int segment = batch.segment[static_cast<std::size_t>(r)];
          // A row left without a segment gets two blank cells rather than a segment and a
          // distance.
          if (segment < 0) {
            cells.emplace_back(std::monostate{});
            cells.emplace_back(std::monostate{});
          } else {
            cells.emplace_back(static_cast<double>(segment));
            cells.emplace_back(batch.distance[static_cast<std::size_t>(r)]);
          }
          put(cells);
        },
        counts);
    // A different count in the second pass means the survey changed between the passes.
    if (counts.rows != rows) throw AnalysisError(quoted(request.survey_path) + " changed while it was read; nothing is written.");
  };
  write_workbook(request.output_path, {sheet}, {scored_xlsx_file_name(bundle.run_number)});
  return counts;
}

// An SPSS survey as an SPSS file: every variable as it was read, the segment (with the segments'
// names as value labels) and the squared distance appended.
ScoreCounts scored_sav(const ScoringBundle& bundle, const ScoreRequest& request, const SurveyColumns& columns) {
  // Only an SPSS system file (.sav or compressed .zsav) can be scored to .sav, because its
  // variables and labels are copied from it.
  const std::optional<StatFormat> format = format_of_file(request.survey_path);
  if (format != StatFormat::SAV && format != StatFormat::ZSAV) {
    throw AnalysisError(quoted(request.survey_path) +
                        " is no SPSS system file: a scored .sav file is written from a .sav survey only. Name a .csv "
                        "or .xlsx file for the scored survey.");
  }
  ScoreCounts counts;
  StatColumn segments;
  StatColumn distances;
  // Scoring comes first, collecting the two new columns; the survey is then read whole, and its
  // row count must match the rows scored.
  score_rows(
      bundle, request, columns, false, [](const CsvHeader&) {},
      [&](const Batch& batch, int r) {
        const int segment = batch.segment[static_cast<std::size_t>(r)];
        // Rows without a segment get NaN in both new columns.
        segments.numbers.push_back(segment < 0 ? std::numeric_limits<double>::quiet_NaN() : segment);
        distances.numbers.push_back(segment < 0 ? std::numeric_limits<double>::quiet_NaN()
                                                : batch.distance[static_cast<std::size_t>(r)]);
      },
      counts);
  std::string bytes;
  try {
    StatSurvey survey = read_stat_survey(request.survey_path);
    if (survey.row_count != static_cast<std::size_t>(counts.rows)) {
      throw AnalysisError(quoted(request.survey_path) + " changed while it was read; nothing is written.");
    }
    // The value labels mark 0 as "Outlier" and each segment number with its name.
    StatLabelSet set;
    set.name = "labels_segment";
    StatValueLabel outlier;
    outlier.key.number = 0;
    outlier.label = "Outlier";
    set.labels.push_back(outlier);
    for (const BundleSegment& segment : bundle.segments) {
      StatValueLabel label;
      label.key.number = segment.number;
      label.label = segment.name;
      set.labels.push_back(label);
    }
    StatVariable segment;
    segment.name = SEGMENT_COLUMN;
    segment.label = "KORVAN run " + std::to_string(bundle.run_number) + ": " + std::to_string(bundle.clusters) +
                    (request.typing ? " segments, typed" : " segments, scored");
    segment.format = "F2.0";
    segment.display_width = 4;
    segment.measure = StatMeasure::NOMINAL;
    segment.alignment = StatAlignment::RIGHT;
    // The label set's index is the count before it is pushed, so it points at the set just added.
    segment.label_set = static_cast<int>(survey.label_sets.size());
    survey.label_sets.push_back(std::move(set));
    StatVariable distance;
    distance.name = second_column(request);
    distance.label = request.typing ? "The typing rule's score of the segment" : "Squared distance to the segment's centre";
    distance.format = "F12.6";
    distance.decimals = 6;
    distance.display_width = 12;
    distance.measure = StatMeasure::SCALE;
    distance.alignment = StatAlignment::RIGHT;
    // Variables and columns are pushed in the same order, segment then distance, so each variable
    // stays paired with its column.
    survey.variables.push_back(std::move(segment));
    survey.columns.push_back(std::move(segments));
    survey.variables.push_back(std::move(distance));
    survey.columns.push_back(std::move(distances));
    bytes = sav_file_bytes(survey, survey_time(request.survey_path));
  } catch (const PrepError& error) {
    throw AnalysisError(error.what());
  }
  if (!replace_file_contents(request.output_path, bytes)) {
    throw AnalysisError("Cannot write " + quoted(request.output_path) + ": " + std::strerror(errno) + ".");
  }
  return counts;
}

}  // namespace

ScoreCounts score_survey(const ScoringBundle& bundle, const ScoreRequest& request) {
  if (request.output_path.empty()) throw AnalysisError("Name the file for the scored survey.");
  // The run's own scored file names go to study_output_refusal alongside the survey.
  const std::vector<std::string> own = {scored_csv_file_name(bundle.run_number), scored_sav_file_name(bundle.run_number),
                                        scored_xlsx_file_name(bundle.run_number)};
  if (const std::string refusal = study_output_refusal(request.output_path, {request.survey_path}, own);
      !refusal.empty()) {
    throw AnalysisError("Cannot write " + quoted(request.output_path) + ": " + refusal + ".");
  }
  // Typed scoring needs the bundle's typing rule and is refused before the survey is opened.
  if (request.typing && !bundle.typing) {
    throw AnalysisError("The bundle of run " + std::to_string(bundle.run_number) +
                        " carries no typing rule: make one with clustype --run " + std::to_string(bundle.run_number) +
                        " --clusters " + std::to_string(bundle.clusters) +
                        ", then write the bundle again. Nothing is written.");
  }
  // The output kind is checked after the path refusals, and before survey_columns reads the
  // header.
  const ScoreOutput output = score_output_of(request.output_path);
  const SurveyColumns columns = survey_columns(bundle, request);
  switch (output) {
    case ScoreOutput::WORKBOOK:
      return scored_workbook(bundle, request, columns);
    case ScoreOutput::SPSS:
      return scored_sav(bundle, request, columns);
    case ScoreOutput::CSV:
      break;
  }
  // A statistical survey has no CSV bytes to keep, so its CSV is rebuilt from the reader's cells.
  if (!columns.header.details.empty()) return scored_csv_of_stat(bundle, request, columns);
  return scored_csv_of_csv(bundle, request, columns);
}

std::vector<std::string> score_summary_lines(const ScoringBundle& bundle, const ScoreRequest& request,
                                             const ScoreCounts& counts) {
  std::vector<std::string> lines;
  lines.push_back("Wrote " + request.output_path + ": " + request.survey_path + " with the columns " + SEGMENT_COLUMN +
                  " and " + second_column(request) + " appended.");
  lines.push_back(string_printf("Run %d, %d segments: %ld rows %s, %ld left without a segment for a missing %s.",
                                bundle.run_number, bundle.clusters, counts.rows, request.typing ? "typed" : "scored",
                                counts.missing, request.typing ? "answer" : "value"));
  // Shares of the new data are taken over rows with a segment, not all rows.
  const long scored = counts.rows - counts.missing;
  // A zero whole gives a share of 0 rather than a division by zero.
  const auto share = [](long part, long whole) { return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0; };
  lines.push_back("Segment                     Scored   Share   Study share");
  std::vector<std::string> warnings;
  for (const BundleSegment& segment : bundle.segments) {
    // An empty segments vector means nothing was counted, and every count shows 0.
    const long count = counts.segments.empty() ? 0 : counts.segments[static_cast<std::size_t>(segment.number)];
    const double now = share(count, scored);
    const double study = share(segment.study_size, bundle.study_respondents);
    std::string name = std::to_string(segment.number) + " " + segment.name;
    // Names are cut to 24 characters to fit the table's first column.
    if (name.size() > 24) name.resize(24);
    lines.push_back(string_printf("%-24s %9ld  %5.1f%%  %5.1f%%", name.c_str(), count, now, study));
    // A move of more than 10 points is warned about: a study share of 30.0% against 42.5% now
    // differs by 12.5.
    if (scored > 0 && std::fabs(now - study) > 10.0) {
      warnings.push_back(string_printf("Warning: the share of segment %d moved from %.1f%% to %.1f%%: the new data may "
                                       "not fit the segmentation.",
                                       segment.number, study, now));
    }
  }
  const long outliers = counts.segments.empty() ? 0 : counts.segments[0];
  const double now = share(outliers, scored);
  const double study = share(bundle.study_outliers, bundle.study_respondents);
  lines.push_back(string_printf("%-24s %9ld  %5.1f%%  %5.1f%%", "0 Outliers", outliers, now, study));
  // Outliers are warned about when their share exceeds three times the study's: 2.0% in the study
  // against 6.5% now. With a study share of 0, any outlier warns.
  if (outliers > 0 && now > 3.0 * study) {
    warnings.push_back(string_printf("Warning: the share of outliers went from %.1f%% to %.1f%%, more than three times "
                                     "the study's: the new data may not fit the segmentation.",
                                     study, now));
  }
  // Warnings follow the whole table.
  lines.insert(lines.end(), warnings.begin(), warnings.end());
  return lines;
}

}  // namespace korvan
