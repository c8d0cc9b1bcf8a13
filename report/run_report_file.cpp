/*
 * Builds a run's report page and writes it. Under the folder lock it gathers the run record, the
 * profile and validity records, the record file's modification time and, when weights apply, a
 * weighted overview into ReportContents. report_page renders these, and write_text_output gets the
 * page with the run's input file names and its report file name. profile_batch_refusal decides
 * whether a profile belongs to the folder's current batch; its message is both the reason shown on
 * the page and the value write_run_report returns.
 */
#include "report/run_report_file.h"

#include <sys/stat.h>

#include "results/analysis_error.h"
#include "formats/profile_record.h"
#include "results/solution_overview.h"
#include "results/text_output.h"
#include "formats/control_file.h"
#include "output/folder_lock.h"
#include "formats/file_names.h"
#include "formats/run_record.h"
#include "output/text_format.h"
#include "formats/weights_file.h"
#include "results/question_texts.h"
#include "results/solution_overview.h"
#include "report/report_page.h"

namespace korvan {

// An empty result lets the profile in. A profile that names no batch is refused before any
// comparison, and so is every profile when the folder has no batch for the run.
std::string profile_batch_refusal(const ProfileRecord& profile, const std::optional<RunBatch>& batch) {
  if (!profile.batch) {
    return string_printf("The profile of run %d does not say which batch it was made from: profile again.",
                         profile.run_number);
  }
  if (!batch || *profile.batch != *batch) {
    return string_printf("The profile of run %d was made before the last batch: profile again.", profile.run_number);
  }
  return {};
}

std::string write_run_report(int run_number, const std::optional<int>& first_clusters, const std::string& out_path,
                             bool unweighted) {
  // The record is read and the page replaced while no batch can rewrite the run's files.
  const FolderLock folder_lock = FolderLock::try_lock();
  // Checked before any record is read, so a busy folder fails with nothing read or written.
  if (folder_lock.busy()) throw AnalysisError("A batch is running in this folder; " + out_path + " is not written.");
  ReportContents contents{read_run_record(run_number), read_profile_record(run_number), first_clusters, std::nullopt, {}};
  // The page has room for the question texts in full.
  contents.record.labels = run_question_texts(contents.record);
  // A profile goes into the page only with the run's files it was made from.
  if (contents.profile) {
    contents.profile_set_aside = profile_batch_refusal(*contents.profile, run_batch_in_folder(run_number));
    // Dropping the profile keeps the refusal text, which report_page shows where the profile would
    // stand.
    if (!contents.profile_set_aside.empty()) contents.profile.reset();
  }
  contents.validity = validity_record_if_any(run_number);
  struct stat status {};
  // A failed stat leaves recorded empty, so the page has no run date.
  if (::stat(run_record_file_name(run_number).c_str(), &status) == 0) contents.recorded = status.st_mtime;
  if (SolutionOverview overview = weighted_solution_overview(contents.record, unweighted, contents.validity);
      !overview.weighted_by.empty()) {
    contents.weighted = std::move(overview);
  }
  write_text_output(out_path, report_page(contents),
                    {run_record_file_name(run_number), profile_record_file_name(run_number), respid_file_name(run_number),
                     CONTROL_FILE_NAME, weights_file_name(run_number), prep_record_file_name(run_number)},
                    {report_file_name(run_number)});
  return contents.profile_set_aside;
}

}  // namespace korvan
