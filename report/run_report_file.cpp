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
#include "report/report_page.h"

namespace korvan {

void write_run_report(int run_number, const std::optional<int>& first_clusters, const std::string& out_path) {
  // The record is read and the page replaced while no batch can rewrite the run's files.
  const FolderLock folder_lock = FolderLock::try_lock();
  if (folder_lock.busy()) throw AnalysisError("A batch is running in this folder; " + out_path + " is not written.");
  ReportContents contents{read_run_record(run_number), read_profile_record(run_number), first_clusters, std::nullopt};
  contents.validity = validity_record_if_any(run_number);
  struct stat status {};
  if (::stat(run_record_file_name(run_number).c_str(), &status) == 0) contents.recorded = status.st_mtime;
  write_text_output(out_path, report_page(contents),
                    {run_record_file_name(run_number), profile_record_file_name(run_number), respid_file_name(run_number),
                     CONTROL_FILE_NAME},
                    {report_file_name(run_number)});
}

}  // namespace korvan
