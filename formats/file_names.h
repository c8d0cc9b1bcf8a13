// Names of the engine's files in the current folder: a stem and the run number (or the
// replication or cluster number) as two digits.
#pragma once

#include <cstdio>
#include <string>

namespace korvan {

inline std::string two_digits(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

inline std::string data_file_name(int run_number) { return "clusdat." + two_digits(run_number); }
inline std::string labels_file_name(int run_number) { return "labels." + two_digits(run_number); }
inline std::string clusout_file_name(int run_number) { return "clusout." + two_digits(run_number); }
inline std::string summary_file_name(int run_number) { return "summary." + two_digits(run_number); }
inline std::string group_file_name(int replication_number) { return "group" + two_digits(replication_number); }
inline std::string id_file_name(int clusters) { return "id" + two_digits(clusters); }
inline std::string respid_file_name(int run_number) { return "respid." + two_digits(run_number); }
inline std::string tabs_file_name(int run_number) { return "tabs." + two_digits(run_number); }
inline std::string profile_file_name(int run_number) { return "profile." + two_digits(run_number); }
inline std::string which_k_file_name(int run_number) { return "whichk." + two_digits(run_number); }
inline std::string report_file_name(int run_number) { return "report." + two_digits(run_number) + ".html"; }
inline std::string prep_record_file_name(int run_number) { return "prep." + two_digits(run_number) + ".json"; }
// What clusscore writes under the run's name: the scoring bundle and the scored surveys.
inline std::string scoring_bundle_file_name(int run_number) { return "bundle." + two_digits(run_number) + ".json"; }
inline std::string scored_csv_file_name(int run_number) { return "scored." + two_digits(run_number) + ".csv"; }
inline std::string scored_sav_file_name(int run_number) { return "scored." + two_digits(run_number) + ".sav"; }
inline std::string scored_xlsx_file_name(int run_number) { return "scored." + two_digits(run_number) + ".xlsx"; }

}  // namespace korvan
