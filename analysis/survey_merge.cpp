/*
 * Appends the run's cluster numbers to a survey, one column per solution, and writes the result
 * whole to a file of its own. merge_into_survey checks the output path and the run's respondent
 * numbers through refuse_merge_output, picks the output kind from the file's ending, and hands
 * workbook and SPSS outputs to merge_into_workbook and merge_into_sav. For a CSV output,
 * merge_into_survey_csv takes each row's respondent number from the survey reader and maps each
 * row to an index into solutions.respondents. It then either copies the survey's own bytes with
 * cells inserted at each record's end of cells or, for a statistical survey, rebuilds the CSV from
 * the reader's cells. MergeCounts carries rows seen, rows left unclustered and run respondents
 * without a row, and merge_summary_lines turns them into text.
 */
#include "analysis/survey_merge.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "results/analysis_error.h"
#include "analysis/sav_merge.h"
#include "analysis/survey_workbook.h"
#include "formats/study_files.h"
#include "output/file_replacement.h"
#include "survey/column_selection.h"
#include "survey/csv_records.h"
#include "survey/message_text.h"
#include "survey/prep_error.h"
#include "survey/respondent_table.h"
#include "survey/stat_survey.h"
#include "survey/survey_file.h"

namespace korvan {

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Two paths name the same file when device and inode agree, so a hard link or a symbolic link to
// the survey is caught under another name; a path that stat cannot reach never matches.
bool same_file(const struct stat& file, const std::string& other_path) {
  struct stat other {};
  return ::stat(other_path.c_str(), &other) == 0 && other.st_dev == file.st_dev && other.st_ino == file.st_ino;
}

// An output that is there already: a file, and neither the survey nor the run's file.
void refuse_existing_output(const MergeRequest& request, const std::string& respid, const struct stat& file) {
  // Called only for an output that exists already, and the checks run in this order: a folder,
  // then anything that is not a regular file, then the survey, then the run's file.
  const std::string& output = request.output_path;
  if (S_ISDIR(file.st_mode)) throw AnalysisError(quoted(output) + " is a folder; name a file for the merged survey.");
  if (!S_ISREG(file.st_mode)) {
    throw AnalysisError(quoted(output) +
                        " is no ordinary file (a pipe or a device); name a file for the merged survey.");
  }
  if (same_file(file, request.survey_path)) {
    throw AnalysisError(quoted(output) + " is the survey itself; the merged survey goes to a file of its own.");
  }
  if (same_file(file, respid)) {
    throw AnalysisError(quoted(output) + " is the run's " + quoted(respid) +
                        "; name another file for the merged survey.");
  }
}

// The merged survey goes to a file of its own: never over the survey or the run's file it is
// made from, or any other file of the folder's studies (under any name), and never into a
// folder, a pipe or a device.
void refuse_output_path(const MergeRequest& request, const std::string& respid) {
  const std::string& output = request.output_path;
  if (output.empty()) throw AnalysisError("Name the file for the merged survey.");
  struct stat file {};
  // When stat fails (usually because the output does not exist yet), the checks on an existing
  // file are skipped, but study_output_refusal still runs on the bare name.
  if (::stat(output.c_str(), &file) == 0) refuse_existing_output(request, respid, file);
  // study_output_refusal returns an empty text when it has no objection, otherwise the reason,
  // which goes into the message.
  if (const std::string refusal = study_output_refusal(output, {request.survey_path}); !refusal.empty()) {
    throw AnalysisError("Cannot write " + quoted(output) + ": " + refusal + ".");
  }
}

// Reads in binary mode so that CR LF line ends and a byte-order mark reach the merge unchanged,
// appending 65536-byte blocks until fread returns 0.
std::string survey_bytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw AnalysisError("Cannot open " + quoted(path) + ": " + std::strerror(errno) + ".");
  std::string text;
  std::array<char, 1 << 16> block{};
  for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;) text.append(block.data(), got);
  // fread returns 0 both at end of file and on an error, so ferror is checked before the file is
  // closed to tell the two apart.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw AnalysisError("Cannot read " + quoted(path) + ": " + std::strerror(errno) + ".");
  return text;
}

}  // namespace

// Everything is inside the try so that a respondent column that find_column cannot resolve, like
// any other reader failure, reaches callers as AnalysisError rather than PrepError.
RespondentTable survey_respondents(const MergeRequest& request) {
  try {
    const CsvHeader header = read_survey_header(request.survey_path);
    // The respondent column is resolved from a header name or a 1-based position, and
    // MissingValues::REFUSE makes the reader reject a row without a respondent number.
    const TableRequest table_request{request.survey_path,
                                     find_column(header.names, request.respondent_column),
                                     {},
                                     MissingValues::REFUSE,
                                     std::numeric_limits<int>::max(),
                                     false};
    return read_respondents(table_request);
  } catch (const PrepError& error) {
    throw AnalysisError(error.what());
  }
}

namespace {

// A statistical file merged into a CSV: its variables' names and cells as the survey reader gives
// them (a missing value empty), then the appended columns.
std::string merged_csv_of_stat_survey(const RunSolutions& solutions, const RespondentTable& table,
                                      const std::string& survey_path, MergeCounts& counts,
                                      std::vector<bool>& in_survey) {
  // Maps respondent number to its index in solutions.respondents; emplace keeps the first index
  // when a number repeats, and refuse_merge_output has refused such a run's file before this runs.
  std::unordered_map<std::int32_t, std::size_t> respondent_at;
  for (std::size_t i = 0; i < solutions.respondents.size(); ++i) respondent_at.emplace(solutions.respondents[i], i);
  std::string merged;
  // Cells from the survey go through csv_cell, but appended cells are numbers and need no quoting.
  // The trailing comma becomes CR and then LF is added, so cells {"x"} with appended {"2","0"}
  // give csv_cell("x") followed by ",2,0\r\n".
  const auto end_line = [&](const std::vector<std::string>& cells, const std::vector<std::string>& appended) {
    std::string line;
    for (const std::string& cell : cells) (line += csv_cell(cell)) += ',';
    for (const std::string& cell : appended) (line += cell) += ',';
    line.back() = '\r';
    merged += line + '\n';
  };
  std::size_t row = 0;
  try {
    read_survey(
        survey_path, [&](const CsvHeader& header) { end_line(header.names, merged_column_names(solutions)); },
        [&](const CsvRow& cells) {
          // row counts the reader's data rows and indexes table.respondent_numbers in step with
          // them; .at throws std::out_of_range if the reader yields more rows than the table
          // holds.
          const auto found = respondent_at.find(table.respondent_numbers.at(row++));
          // The vector starts with one empty string per solution, so a row whose respondent the
          // run did not cluster gets empty cells.
          std::vector<std::string> clusters(solutions.clusters.size());
          if (found == respondent_at.end()) {
            ++counts.not_clustered;
          } else {
            // Marks the run respondent as present; the caller counts the unmarked entries as
            // not_in_survey.
            in_survey[found->second] = true;
            for (std::size_t s = 0; s < clusters.size(); ++s) clusters[s] = std::to_string(solutions.clusters[s][found->second]);
          }
          end_line(cells.cells, clusters);
        });
  } catch (const PrepError& error) {
    throw AnalysisError(error.what());
  }
  counts.rows = static_cast<long>(row);
  return merged;
}

}  // namespace

// Example: run respondents [7, 3, 9] and survey numbers [3, 5] give respondent_of_row [1, none],
// not_clustered 1, and not_in_survey 2 (respondents 7 and 9).
SurveyJoin join_survey_rows(const RunSolutions& solutions, const std::vector<std::int32_t>& respondent_numbers,
                            const std::string& survey_path) {
  std::unordered_map<std::int32_t, std::size_t> respondent_at;
  for (std::size_t i = 0; i < solutions.respondents.size(); ++i) respondent_at.emplace(solutions.respondents[i], i);
  SurveyJoin join;
  join.counts.rows = static_cast<long>(respondent_numbers.size());
  std::vector<bool> in_survey(solutions.respondents.size(), false);
  // respondent_of_row gets exactly one entry per survey row, in row order, which
  // merge_into_survey_csv relies on when it indexes by row.
  for (const std::int32_t number : respondent_numbers) {
    const auto found = respondent_at.find(number);
    if (found == respondent_at.end()) {
      ++join.counts.not_clustered;
      join.respondent_of_row.push_back(std::nullopt);
    } else {
      in_survey[found->second] = true;
      join.respondent_of_row.push_back(found->second);
    }
  }
  join.counts.not_in_survey = static_cast<int>(std::count(in_survey.begin(), in_survey.end(), false));
  // An empty survey also throws here, since 0 unclustered rows equal 0 rows.
  if (join.counts.not_clustered == join.counts.rows) {
    throw AnalysisError("No row of " + quoted(survey_path) + " is for a respondent of run " +
                        std::to_string(solutions.run_number) + " (" + count_of(join.counts.rows, "row") + ", " +
                        count_of(solutions.respondent_count(), "respondent") + " in " +
                        respid_file_name(solutions.run_number) + "); nothing is written.");
  }
  return join;
}

// Path refusals come before the check for repeated respondent numbers.
void refuse_merge_output(const RunSolutions& solutions, const MergeRequest& request) {
  refuse_output_path(request, respid_file_name(solutions.run_number));
  refuse_repeated_respondents(solutions);
}

// The ending is the text after the last dot, or empty when there is no dot or a '/' follows the
// dot (the dot is then in a folder name). So "out.d/merged" has no ending and "Survey.CSV" gives
// "csv".
MergeOutput merge_output_of(const std::string& output_path) {
  const std::size_t dot = output_path.rfind('.');
  std::string ending = dot == std::string::npos || output_path.find('/', dot) != std::string::npos
                           ? std::string()
                           : output_path.substr(dot + 1);
  // Lower-casing makes the comparison case-insensitive; "file." has an empty ending and is
  // refused.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending == "csv" || ending == "tsv" || ending == "txt") return MergeOutput::CSV;
  if (ending == "xlsx") return MergeOutput::WORKBOOK;
  if (ending == "sav") return MergeOutput::SPSS;
  throw AnalysisError(quoted(output_path) +
                      ": the merged survey is written as a CSV export (.csv, .tsv or .txt), an Excel workbook "
                      "(.xlsx) or an SPSS file (.sav); name a file with one of these endings.");
}

MergeCounts merge_into_survey(const RunSolutions& solutions, const MergeRequest& request) {
  // What the output is comes first: "respid.01" is refused as the run's file, not for its ending.
  refuse_merge_output(solutions, request);
  const MergeOutput output = merge_output_of(request.output_path);
  // Categorical profiles apply only to workbooks, so any other output with them is refused before
  // anything is read.
  if (!request.categorical.empty() && output != MergeOutput::WORKBOOK) {
    throw AnalysisError("Categorical profiles go into a workbook: name a .xlsx file for the merged survey.");
  }
  switch (output) {
    case MergeOutput::WORKBOOK:
      return merge_into_workbook(solutions, request);
    case MergeOutput::SPSS:
      return merge_into_sav(solutions, request);
    case MergeOutput::CSV:
      break;
  }
  // A CSV output leaves the switch and is written here.
  return merge_into_survey_csv(solutions, request);
}

std::vector<std::string> merged_column_names(const RunSolutions& solutions) {
  std::vector<std::string> names;
  // Each column is named by its solution's number of clusters; solutions of 2, 3 and 4 clusters
  // give k2, k3, k4.
  for (int s = 0; s < solutions.solution_count(); ++s) names.push_back("k" + std::to_string(solutions.clusters_of(s)));
  return names;
}

MergeCounts merge_into_survey_csv(const RunSolutions& solutions, const MergeRequest& request) {
  // The refusals run again here because this function is public and can be called without
  // merge_into_survey.
  refuse_merge_output(solutions, request);
  const RespondentTable table = survey_respondents(request);
  // A non-empty details in the header marks a statistical survey, which has no CSV bytes to keep,
  // so its rows are rebuilt from the reader's cells.
  if (!table.header.details.empty()) {
    MergeCounts counts;
    std::vector<bool> in_survey(solutions.respondents.size(), false);
    const std::string merged = merged_csv_of_stat_survey(solutions, table, request.survey_path, counts, in_survey);
    // Run respondents never matched to a row are those still false in in_survey.
    counts.not_in_survey = static_cast<int>(std::count(in_survey.begin(), in_survey.end(), false));
    if (!replace_file_contents(request.output_path, merged)) {
      throw AnalysisError("Cannot write " + quoted(request.output_path) + ": " + std::strerror(errno) + ".");
    }
    return counts;
  }
  // The raw bytes are split with the delimiter the reader detected, so records and the reader's
  // rows can be matched one to one.
  const std::string text = survey_bytes(request.survey_path);
  const char delimiter = table.header.delimiter;
  const std::vector<CsvRecord> records = split_csv_records(text, delimiter);

  // The survey's rows are the records after the header that are not blank, in the reader's order.
  std::vector<std::size_t> rows;
  // Records before the first record with cells, and blank records after it, are no rows; all of
  // them are copied through unchanged by copy_to.
  bool header_seen = false;
  std::size_t header = 0;
  for (std::size_t r = 0; r < records.size(); ++r) {
    if (!header_seen) {
      header_seen = records[r].has_cells;
      header = r;
    } else if (!records[r].blank) {
      rows.push_back(r);
    }
  }
  // The byte-level split and the reader must agree on the number of rows; otherwise the positional
  // join would give a row another respondent's clusters.
  if (!header_seen || rows.size() != table.respondent_numbers.size()) {
    throw AnalysisError(quoted(request.survey_path) + ": the reader found " +
                        std::to_string(table.respondent_numbers.size()) + " respondents' rows, but their line ends give " +
                        std::to_string(rows.size()) +
                        "; nothing is written, so that no row is given another respondent's clusters.");
  }

  const SurveyJoin join = join_survey_rows(solutions, table.respondent_numbers, request.survey_path);
  std::string merged;
  // The reserve only sizes the buffer: the survey's size plus about three bytes for each appended
  // cell.
  merged.reserve(text.size() + rows.size() * static_cast<std::size_t>(3 * solutions.solution_count()));
  std::size_t copied = 0;
  // copy_to appends the survey's bytes from the last copied position up to end. Because cells_end
  // marks where a record's cells end, the appended cells go before its line end, and the next copy
  // carries that line end over.
  const auto copy_to = [&](std::size_t end) {
    merged.append(text, copied, end - copied);
    copied = end;
  };
  // The names need no quotes under any of the delimiters.
  copy_to(records[header].cells_end);
  // Header names are appended with the survey's own delimiter.
  for (const std::string& name : merged_column_names(solutions)) (merged += delimiter) += name;
  // Rows follow the reader's order, which matches join.respondent_of_row index for index.
  for (std::size_t row = 0; row < rows.size(); ++row) {
    copy_to(records[rows[row]].cells_end);
    const std::optional<std::size_t> respondent = join.respondent_of_row[row];
    for (const auto& members : solutions.clusters) {
      merged += delimiter;
      // With delimiter ';' and clusters 2 and 0 the row gets ";2;0"; an unclustered row gets ";;",
      // one empty cell per solution.
      if (respondent) merged += std::to_string(members[*respondent]);
    }
  }
  // Copies everything after the last row's cells: its line end and any trailing blank records.
  copy_to(text.size());

  if (!replace_file_contents(request.output_path, merged)) {
    throw AnalysisError("Cannot write " + quoted(request.output_path) + ": " + std::strerror(errno) + ".");
  }
  return join.counts;
}

std::vector<std::string> merge_summary_lines(const RunSolutions& solutions, const MergeRequest& request,
                                             const MergeCounts& counts) {
  const std::vector<std::string> names = merged_column_names(solutions);
  // One solution gives "the column k2"; more give the first and last names, as in "the columns k2
  // to k10".
  const std::string columns = names.size() == 1 ? "the column " + names.front()
                                                : "the columns " + names.front() + " to " + names.back();
  return {
      "Wrote " + request.output_path + ": " + request.survey_path + " with " + columns + " appended.",
      "Rows of the survey: " + std::to_string(counts.rows) + ".",
      "Rows of respondents the run did not cluster, left empty: " + std::to_string(counts.not_clustered) + ".",
      "Respondents of the run without a row in the survey: " + std::to_string(counts.not_in_survey) + ".",
  };
}

}  // namespace korvan
