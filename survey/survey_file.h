// A survey export in any of the formats the programs read: CSV, or a file of SPSS, Stata or SAS
// (survey/stat_survey.h), chosen by its content and extension. A statistical file is offered as a
// CSV export would be: its variable names as the header, one row per case, each cell as text
// (empty where the value is missing by any of the package's rules), and the header's details
// telling each variable's label, kind and value labels. Its rows are counted from 1, the first
// case being row 1.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "survey/csv_reader.h"

namespace korvan {

// The file extensions, with their dots, of the formats read besides CSV.
const std::vector<std::string>& stat_survey_extensions();

// The name of the one survey file (of any format read) in the current folder, which the forms
// offer; empty when the folder holds none or more than one.
std::string only_survey_file();

CsvHeader read_survey_header(const std::string& path);

// As read_csv does; the rows of a statistical file carry their case number in `line`. Where
// `needed` names columns (0-based), a statistical file keeps only their cells in memory and the
// other cells of its rows are empty; empty, every cell is read.
CsvHeader read_survey(const std::string& path, const std::function<void(const CsvHeader&)>& on_header,
                      const std::function<void(const CsvRow&)>& on_row, CellBlanks blanks = CellBlanks::TRIM,
                      const std::vector<int>& needed = {});

// A row in messages: "line 5" of a CSV export, "row 4" of a statistical file.
std::string row_place(const CsvHeader& header, long line);

}  // namespace korvan
