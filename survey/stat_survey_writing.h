// Writing a survey held in memory (survey/stat_survey.h) back as an SPSS system file through the
// library's writer: every variable with its storage, label, format, measure, alignment, display
// width, value labels and missing definitions, the file label, the documents, and every cell
// (a user-missing code kept as its code, so that its definition still makes it missing).
#pragma once

#include <ctime>
#include <string>

#include "survey/stat_survey.h"

namespace korvan {

// The bytes of the .sav file (rows compressed, or binary compressed for a survey read from a
// .zsav), stamped with `written` as its time of creation. Throws PrepError with the library's
// reason for a survey it cannot write (a name or a label SPSS does not allow, say).
std::string sav_file_bytes(const StatSurvey& survey, std::time_t written);

}  // namespace korvan
