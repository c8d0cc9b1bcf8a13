// "validity.%02d.json", the evidence clusvalid gathers on a finished run's solutions: for every
// k the silhouettes, the Calinski-Harabasz index and the stability of the segments over
// subsamples, and the gap statistic for k = 1 to the run's maximum, with the generator and seed
// that drew the samples and reference sets. Replaced whole by each clusvalid; read by the
// which-k table, the report and the workbook.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvan {

inline constexpr int VALIDITY_RECORD_VERSION = 1;

// The generator every random draw comes from, as the file names it.
inline constexpr const char* VALIDITY_GENERATOR = "mt19937_64";

struct ValiditySegmentFigures {
  int cluster = 0;
  int members = 0;                          // among the respondents the silhouettes measured
  std::optional<double> silhouette;         // its members' average silhouette
  std::optional<double> jaccard;            // its mean Jaccard coefficient over the subsamples
  std::string stability;                    // "unstable", "doubtful" or "" (stable)
};

struct ValiditySolutionFigures {
  int clusters = 0;
  double within_ss = 0.0;                   // of the run's solution, outliers left out
  std::optional<double> calinski_harabasz;  // none where undefined; never infinite in the file
  bool calinski_harabasz_infinite = false;
  std::optional<double> silhouette;         // the average over the respondents measured
  std::optional<double> stability;          // mean adjusted Rand index to the subsamples' clusterings
  std::vector<ValiditySegmentFigures> segments;
};

struct ValidityGapFigures {
  int k = 0;
  double log_w = 0.0;
  double reference_log_w = 0.0;
  double gap = 0.0;
  double standard_error = 0.0;
};

struct ValidityRecord {
  int run_number = 0;
  int respondents = 0;
  std::string generator = VALIDITY_GENERATOR;
  std::uint64_t seed = 0;
  int start_code = 0;  // the start every clustering of a reference set or subsample takes
  // The silhouettes: measured on all respondents, or on a sample of them.
  bool silhouette_sampled = false;
  int silhouette_respondents = 0;
  // The gap statistic's reference sets.
  int reference_sets = 0;
  int reference_size = 0;
  bool reference_sampled = false;
  std::vector<ValidityGapFigures> gap;  // k = 1 .. the run's maximum
  int gap_k = 0;                        // by the one-standard-error rule
  // The stability's subsamples.
  int subsamples = 0;
  int subsample_size = 0;
  std::vector<ValiditySolutionFigures> solutions;  // the run's solutions, rising k
};

class ValidityRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string validity_record_file_name(int run_number);

// The record as JSON; the same record gives the same bytes.
std::string validity_record_text(const ValidityRecord& record);
// Reads a record written by validity_record_text; throws ValidityRecordError naming what is wrong.
ValidityRecord parse_validity_record(const std::string& text);

// Reads "validity.%02d.json" of the run from the current folder: nothing when there is none;
// throws ValidityRecordError naming the file when it cannot be read.
std::optional<ValidityRecord> read_validity_record(int run_number);

}  // namespace korvan
