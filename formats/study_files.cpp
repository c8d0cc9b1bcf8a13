#include "formats/study_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "formats/control_file.h"
#include "formats/file_names.h"
#include "formats/form_state.h"
#include "formats/initial_solution_file.h"
#include "formats/pair_journal.h"
#include "formats/prep_record.h"
#include "formats/profile_record.h"
#include "formats/run_control.h"
#include "formats/run_record.h"
#include "formats/typing_record.h"
#include "formats/validity_record.h"
#include "formats/weights_file.h"
#include "output/file_replacement.h"
#include "output/folder_lock.h"

namespace korvan {

namespace {

// The folder's own files, one line each.
const char* const FOLDER_FILES[] = {
    CONTROL_FILE_NAME,
    COLOR_FILE_NAME,
    FOLDER_LOCK_FILE_NAME,
    PAIR_JOURNAL_FILE_NAME,
    FORM_STATE_FILE_NAME,
};

// The files of each run, one line each, named by the run's number.
std::string (*const RUN_FILES[])(int) = {
    data_file_name,            // clusdat.NN
    labels_file_name,          // labels.NN
    initial_solution_file_name,  // clusinit.NN
    prep_record_file_name,     // prep.NN.json
    weights_file_name,         // weights.NN
    respid_file_name,          // respid.NN
    clusout_file_name,         // clusout.NN
    summary_file_name,         // summary.NN
    run_record_file_name,      // solutions.NN.json
    tabs_file_name,            // tabs.NN
    which_k_file_name,         // whichk.NN
    profile_file_name,         // profile.NN
    profile_record_file_name,  // profile.NN.json
    report_file_name,          // report.NN.html
    typing_record_file_name,   // typing.NN.json
    typing_workbook_file_name, // typing.NN.xlsx
    scoring_bundle_file_name,  // bundle.NN.json
    scored_csv_file_name,      // scored.NN.csv
    scored_sav_file_name,      // scored.NN.sav
    scored_xlsx_file_name,     // scored.NN.xlsx
    validity_record_file_name, // validity.NN.json
};

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool stat_of(const std::string& path, struct stat& status) { return ::stat(path.c_str(), &status) == 0; }

// The survey a run was prepared from, if the record names it and `output` is that file: the file
// at the recorded path now, or the very file that was read (same device, inode, size and time)
// wherever it has gone since.
bool is_recorded_survey(const FileIdentity& survey, const struct stat& output) {
  struct stat now {};
  if (stat_of(survey.path, now) && same_file(now, output)) return true;
  return static_cast<std::uint64_t>(output.st_dev) == survey.device &&
         static_cast<std::uint64_t>(output.st_ino) == survey.inode &&
         static_cast<std::int64_t>(output.st_size) == survey.size &&
         static_cast<std::int64_t>(output.st_mtim.tv_sec) == survey.modified_seconds &&
         static_cast<std::int64_t>(output.st_mtim.tv_nsec) == survey.modified_nanoseconds;
}

}  // namespace

std::vector<std::string> study_file_names() {
  std::vector<std::string> names(std::begin(FOLDER_FILES), std::end(FOLDER_FILES));
  for (int run = 1; run <= MAX_RUNS; ++run) {
    for (const auto name_of : RUN_FILES) names.push_back(name_of(run));
  }
  return names;
}

bool is_study_file_name(std::string_view name) {
  const std::vector<std::string> names = study_file_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string study_output_refusal(const std::string& path, const std::vector<std::string>& inputs,
                                 const std::vector<std::string>& own) {
  const std::string target = resolved_output_path(path);
  if (std::string refusal = output_path_refusal(target, inputs); !refusal.empty()) return refusal;
  const auto is_own = [&](const std::string& name) { return std::find(own.begin(), own.end(), name) != own.end(); };

  // By name: a study's file of this folder that is not there yet is no less the study's.
  const std::filesystem::path target_path(target);
  const std::string name = target_path.filename().string();
  const std::string folder = target_path.has_parent_path() ? target_path.parent_path().string() : ".";
  struct stat target_folder {};
  struct stat this_folder {};
  if (is_study_file_name(name) && !is_own(name) && stat_of(folder, target_folder) && stat_of(".", this_folder) &&
      same_file(target_folder, this_folder)) {
    return "Is the study's file " + name;
  }

  // By the file itself, under whatever name it is reached.
  struct stat output {};
  if (!stat_of(target, output)) return {};  // a new file
  for (const std::string& study_file : study_file_names()) {
    struct stat status {};
    if (!is_own(study_file) && stat_of(study_file, status) && same_file(status, output)) {
      return "Is the study's file " + study_file;
    }
  }
  for (int run = 1; run <= MAX_RUNS; ++run) {
    std::optional<PrepRecord> record;
    try {
      record = read_prep_record(run);
    } catch (const PrepRecordError&) {
      continue;  // a damaged record names no survey
    }
    if (record && is_recorded_survey(record->survey, output)) {
      return "Is the survey of run " + two_digits(run) + ", " + record->survey.path;
    }
  }
  return {};
}

}  // namespace korvan
