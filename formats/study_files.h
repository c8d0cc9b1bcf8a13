// The files that the studies of a folder own, named in one place, and the rule that keeps them:
// no output that a companion writes where the user names it (a CSV, JSON, HTML, workbook or .sav
// file, a snapshot) may replace one of them, by any name or link.
//
// A study owns control.00 and colrfile, the folder lock, the pair journal and the form state
// file, and of every run (01 to 20) its data, labels, initial-solution, respondent-id, prep and
// weights files, its reports and printer files, and its records (the list in study_files.cpp, one
// line per kind of file), as well as the survey file each run was prepared from (as its prep
// record names it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// Every name of a study's own file in a folder, the run files for every run.
std::vector<std::string> study_file_names();

// Whether a file of the folder of that name (no folder part) belongs to its studies.
bool is_study_file_name(std::string_view name);

// Why no output may be written at `path`, or empty when it may: what output_path_refusal says
// (a folder, a FIFO, a device, or one of `inputs`, the files the command reads and its other
// outputs); "Is the study's file NAME" for a study's own file of the current folder, by its
// name or as the same file (device and inode, links followed: a symbolic or hard link, another
// path); "Is the survey of run NN, PATH" for the survey a run was prepared from. `own` names the
// study's files that this output is (the report page of the run being reported), which it may
// replace.
std::string study_output_refusal(const std::string& path, const std::vector<std::string>& inputs = {},
                                 const std::vector<std::string>& own = {});

}  // namespace korvan
