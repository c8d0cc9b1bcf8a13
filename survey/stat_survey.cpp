/*
 * Reads SPSS, Stata and SAS survey files into the in-memory StatSurvey, recognises a file's
 * format, and turns cells into text for the column model. read_stat_survey loads the whole file,
 * picks the format from the first bytes or else the extension, and hands the bytes to
 * parse_stat_survey. parse_stat_survey serves those bytes to the reading library through the
 * memory I/O handlers and registers the take_* callbacks. Those callbacks fill one Reading:
 * metadata first, then variables (each with its own column), then values row by row, then value
 * labels. finish runs after a successful parse and links each variable to its label set by index.
 */
#include "survey/stat_survey.h"

#include <readstat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <type_traits>

#include "survey/message_text.h"
#include "survey/prep_error.h"
#include "survey/survey_values.h"

namespace korvan {

namespace {

// The window of leading bytes that format detection sees; it covers the 600-byte portable-file
// search and the 32-byte SAS comparison.
constexpr std::size_t SNIFFED_BYTES = 1024;

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Upper-cases what follows the last dot of the last path part: "data/x.sav" gives "SAV", while
// "dir.v1/file" gives nothing because its only dot lies before the slash.
std::string extension_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return upper(std::string_view(path).substr(dot + 1));
}

// Content is tested in this order; each test needs only the bytes it compares, so a short start
// simply fails the longer tests.
std::optional<StatFormat> format_by_content(std::string_view start) {
  if (start.starts_with("$FL2")) return StatFormat::SAV;
  if (start.starts_with("$FL3")) return StatFormat::ZSAV;
  if (start.starts_with("<stata_dta>")) return StatFormat::DTA;
  // Stata before version 13: a version byte (104 to 115), the byte order (1 or 2), file type 1.
  if (start.size() >= 4 && static_cast<unsigned char>(start[0]) >= 104 && static_cast<unsigned char>(start[0]) <= 115 &&
      (start[1] == 1 || start[1] == 2) && start[2] == 1 && start[3] == 0) {
    return StatFormat::DTA;
  }
  static constexpr unsigned char SAS_MAGIC[32] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                  0x00, 0xc2, 0xea, 0x81, 0x60, 0xb3, 0x14, 0x11, 0xcf, 0xbd, 0x92,
                                                  0x08, 0x00, 0x09, 0xc7, 0x31, 0x8c, 0x18, 0x1f, 0x10, 0x11};
  // The 32-byte signature must match in full; a start shorter than 32 bytes never counts as SAS.
  if (start.size() >= sizeof SAS_MAGIC && std::memcmp(start.data(), SAS_MAGIC, sizeof SAS_MAGIC) == 0) {
    return StatFormat::SAS7BDAT;
  }
  if (start.starts_with("HEADER RECORD*******LIB")) return StatFormat::XPORT;
  // A portable file: a 200-byte banner and a 256-byte character table, then its signature; lines
  // of 80 characters may add their line ends before it.
  if (start.substr(0, std::min<std::size_t>(start.size(), 600)).find("SPSSPORT") != std::string_view::npos) {
    return StatFormat::POR;
  }
  return std::nullopt;
}

// The lookup key is the upper-cased extension, so "x.Sav" and "x.SAV" both map to SAV; a path with
// no extension looks up an empty key and finds nothing.
std::optional<StatFormat> format_by_extension(const std::string& path) {
  static const std::map<std::string, StatFormat> EXTENSIONS = {
      {"SAV", StatFormat::SAV},           {"ZSAV", StatFormat::ZSAV}, {"POR", StatFormat::POR},
      {"DTA", StatFormat::DTA},           {"SAS7BDAT", StatFormat::SAS7BDAT}, {"XPT", StatFormat::XPORT},
  };
  const auto found = EXTENSIONS.find(extension_of(path));
  if (found == EXTENSIONS.end()) return std::nullopt;
  return found->second;
}

// ---- dates ----

enum class DateUnit { NONE, DAYS, SECONDS, MILLISECONDS };

struct DateScale {
  DateUnit unit = DateUnit::NONE;  // NONE: a time, a period or a duration, shown as its number
  long epoch_days = 0;             // the package's day 0, in days from 1970-01-01
};

constexpr long SPSS_EPOCH = -141428;  // 1582-10-14
constexpr long STATA_SAS_EPOCH = -3653;  // 1960-01-01

bool starts_with_any(const std::string& text, std::initializer_list<const char*> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* prefix) { return text.starts_with(prefix); });
}

// Whether a format shows a date or a time; and how its numbers count, where they count days or
// seconds from a day 0.
std::optional<DateScale> date_scale(StatFormat file_format, const std::string& format_text) {
  // Formats are compared upper-cased, so "%td" and "%TD" or "date11" and "DATE11" are treated
  // alike.
  const std::string format = upper(format_text);
  if (file_format == StatFormat::DTA) {
    std::string stata = format;
    // A left-aligned Stata format such as "%-td" loses its '-' so that it reads "%TD" and matches
    // the tests below.
    if (stata.starts_with("%-")) stata.erase(1, 1);
    // The longer prefixes are tested first: "%TC" and "%TD" must win before the bare "%T" turns
    // them into a plain number.
    if (stata.starts_with("%TD") || stata.starts_with("%D")) return DateScale{DateUnit::DAYS, STATA_SAS_EPOCH};
    if (stata.starts_with("%TC")) return DateScale{DateUnit::MILLISECONDS, STATA_SAS_EPOCH};
    if (stata.starts_with("%T")) return DateScale{};
    return std::nullopt;
  }
  // In SPSS, DATETIME starts with "DATE", so it lands in SECONDS like the other dates; every SPSS
  // date counts seconds from SPSS_EPOCH.
  const bool spss = file_format == StatFormat::SAV || file_format == StatFormat::ZSAV || file_format == StatFormat::POR;
  if (spss) {
    if (starts_with_any(format, {"TIME", "DTIME", "MTIME"})) return DateScale{};
    if (starts_with_any(format, {"DATE", "ADATE", "EDATE", "JDATE", "SDATE", "QYR", "MOYR", "WKYR", "YMDHMS"})) {
      return DateScale{DateUnit::SECONDS, SPSS_EPOCH};
    }
    return std::nullopt;
  }
  // DATETIME and the other datetime prefixes are tested before the "DATE" list below, which would
  // otherwise claim them as days.
  if (starts_with_any(format, {"DATETIME", "E8601DT", "B8601DT", "IS8601DT", "DTDATE", "DATEAMPM", "NLDATM"})) {
    return DateScale{DateUnit::SECONDS, STATA_SAS_EPOCH};
  }
  if (starts_with_any(format, {"TIME", "TOD", "HHMM", "HOUR", "MMSS", "E8601TM", "B8601TM", "IS8601TM"})) {
    return DateScale{};
  }
  if (starts_with_any(format, {"DATE", "DDMMYY", "MMDDYY", "YYMMDD", "YYMMN", "MONYY", "YYMON", "YYQ", "YEAR",
                               "WEEKDATE", "WORDDATE", "JULIAN", "E8601DA", "B8601DA", "IS8601DA", "NLDATE",
                               "EURDF", "MINGUO", "NENGO"})) {
    return DateScale{DateUnit::DAYS, STATA_SAS_EPOCH};
  }
  return std::nullopt;
}

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian).
std::array<long, 3> civil_from_days(long z) {
  // Months are counted from March inside the arithmetic, so February ends each counted year.
  // Tracing z = 0: z becomes 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, d 1, m 1, and the
  // year is 369 + 1600 + 1, so the result is 1970-01-01.
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp < 10 ? mp + 3 : mp - 9;
  // Adding one to the year for January and February undoes the March-based count.
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// For example, Stata "%td" with 0 gives DAYS at epoch -3653, so 0 seconds on day -3653, which is
// 1960-01-01. SPSS DATE with 86400 is day 1 after 1582-10-14, so 1582-10-15.
std::string date_text(const DateScale& scale, double number) {
  double seconds = 0.0;
  switch (scale.unit) {
    case DateUnit::NONE: return exact_number_text(number);
    case DateUnit::DAYS: seconds = number * 86400.0; break;
    case DateUnit::SECONDS: seconds = number; break;
    case DateUnit::MILLISECONDS: seconds = number / 1000.0; break;
  }
  // Beyond some ten thousand years either way no calendar text makes sense: the number stands.
  if (!(std::fabs(seconds) < 4e11)) return exact_number_text(number);
  const auto whole = static_cast<long>(std::floor(seconds));
  // Integer division truncates toward zero, so a negative count is corrected below. For -1 second,
  // days is 0 and in_day is -1, which becomes day -1 at 86399 seconds, shown as 23:59:59.
  long days = whole / 86400;
  long in_day = whole % 86400;
  if (in_day < 0) {
    in_day += 86400;
    --days;
  }
  const auto [y, m, d] = civil_from_days(days + scale.epoch_days);
  char text[128];  // room for any long, as the compiler counts it
  // A whole day prints as the date alone; any seconds into the day add the time.
  if (in_day == 0) {
    std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", y, m, d);
  } else {
    std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld", y, m, d, in_day / 3600, in_day / 60 % 60,
                  in_day % 60);
  }
  return text;
}

// ---- reading ----

// The bytes being parsed, served to the parser as its file.
struct MemoryFile {
  // The read position; the seek handler keeps it within 0..bytes.size(), so read_memory's
  // subtraction cannot wrap.
  std::string_view bytes;
  std::size_t at = 0;
};

// Opening and closing have nothing to do: the path the parser is given is only a name for
// messages, and the bytes come through the io context.
int open_memory(const char*, void*) { return 0; }
int close_memory(void*) { return 0; }

// SEEK_SET counts from 0. Any target before the start or past the end is refused with -1 and
// leaves the position unchanged.
readstat_off_t seek_memory(readstat_off_t offset, readstat_io_flags_t whence, void* io_ctx) {
  auto& file = *static_cast<MemoryFile*>(io_ctx);
  long long base = 0;
  if (whence == READSTAT_SEEK_CUR) base = static_cast<long long>(file.at);
  if (whence == READSTAT_SEEK_END) base = static_cast<long long>(file.bytes.size());
  const long long target = base + static_cast<long long>(offset);
  if (target < 0 || target > static_cast<long long>(file.bytes.size())) return -1;
  file.at = static_cast<std::size_t>(target);
  return static_cast<readstat_off_t>(target);
}

ssize_t read_memory(void* buffer, std::size_t count, void* io_ctx) {
  auto& file = *static_cast<MemoryFile*>(io_ctx);
  // When fewer bytes remain than asked for, only those are copied; at the end this returns 0.
  const std::size_t got = std::min(count, file.bytes.size() - file.at);
  if (got > 0) std::memcpy(buffer, file.bytes.data() + file.at, got);
  file.at += got;
  return static_cast<ssize_t>(got);
}

// The library's progress reports are accepted and ignored.
readstat_error_t update_memory(long, readstat_progress_handler, void*, void*) { return READSTAT_OK; }

// The state that every callback shares through the parser's ctx pointer, for one parse.
struct Reading {
  StatSurvey survey;
  StatReadChoice choice;
  std::string shown_name;
  // Indexed like `survey.variables`; finish resolves these names to indexes into
  // `survey.label_sets`.
  std::vector<std::string> label_set_names;  // per variable; empty for none
  std::map<std::string, StatLabelSet> label_sets;
  long declared_rows = -1;        // as the file's header gives it; -1 when it does not
  std::size_t kept_row_bytes = 0;  // what one row of the kept cells takes, texts at their width
  // Set after the header's declared row count has been checked once, on the first value that
  // starts a new row.
  bool size_checked = false;
  // An exception thrown inside a callback, kept here and rethrown by parse_stat_survey after the
  // library returns.
  std::exception_ptr failure;

  // Nothing is kept when `cells` is false. An empty `variables` keeps every variable, and a
  // position past its end is not kept.
  bool keeps(std::size_t variable) const {
    return choice.cells && (choice.variables.empty() || (variable < choice.variables.size() && choice.variables[variable]));
  }
};

// Both string types become STRING; an unlisted type falls back to DOUBLE.
StatStorage storage_of(readstat_type_t type) {
  switch (type) {
    case READSTAT_TYPE_INT8: return StatStorage::INT8;
    case READSTAT_TYPE_INT16: return StatStorage::INT16;
    case READSTAT_TYPE_INT32: return StatStorage::INT32;
    case READSTAT_TYPE_FLOAT: return StatStorage::FLOAT;
    case READSTAT_TYPE_DOUBLE: return StatStorage::DOUBLE;
    case READSTAT_TYPE_STRING:
    case READSTAT_TYPE_STRING_REF: return StatStorage::STRING;
  }
  return StatStorage::DOUBLE;
}

// A text value has no number and gives NaN.
double number_of(readstat_value_t value) {
  switch (readstat_value_type(value)) {
    case READSTAT_TYPE_INT8: return readstat_int8_value(value);
    case READSTAT_TYPE_INT16: return readstat_int16_value(value);
    case READSTAT_TYPE_INT32: return readstat_int32_value(value);
    case READSTAT_TYPE_FLOAT: return static_cast<double>(readstat_float_value(value));
    case READSTAT_TYPE_DOUBLE: return readstat_double_value(value);
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

// A value without regard to a variable's missing definitions.
StatValue value_of(readstat_value_t value) {
  // A null string becomes an empty text. A tagged missing value keeps its tag with a NaN number,
  // and a NaN from any numeric type counts as SYSTEM.
  StatValue result;
  result.is_text = readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING;
  if (result.is_text) {
    const char* text = readstat_string_value(value);
    if (text != nullptr) result.text = text;
    return result;
  }
  if (readstat_value_is_tagged_missing(value)) {
    result.missing = StatMissing::TAGGED;
    result.tag = readstat_value_tag(value);
    result.number = std::numeric_limits<double>::quiet_NaN();
    return result;
  }
  result.number = number_of(value);
  if (readstat_value_is_system_missing(value) || std::isnan(result.number)) {
    result.missing = StatMissing::SYSTEM;
    result.number = std::numeric_limits<double>::quiet_NaN();
  }
  return result;
}

// Where the library gives no display width or decimals, the format says them: "F8.2", "%9.2f".
void fill_width_and_decimals(StatVariable& variable) {
  // "F8.2" and "%9.2f" give width 8 or 9 with 2 decimals; "A20" gives 20 with 0; in "DATE9."
  // nothing follows the dot, so decimals stay 0. Only values still 0 are filled, so the library's
  // own values win.
  const std::string& format = variable.format;
  const std::size_t digits = format.find_first_of("0123456789");
  if (digits == std::string::npos) return;
  int width = 0;
  int decimals = 0;
  const char* end = format.data() + format.size();
  const auto [after_width, width_error] = std::from_chars(format.data() + digits, end, width);
  if (width_error != std::errc()) return;
  if (after_width < end && *after_width == '.') {
    const auto [after_decimals, decimals_error] = std::from_chars(after_width + 1, end, decimals);
    if (decimals_error != std::errc()) decimals = 0;
  }
  if (variable.display_width == 0) variable.display_width = width;
  if (variable.decimals == 0) variable.decimals = decimals;
}

// Exceptions never unwind through the library's callback frames: a throw is stored in `failure`
// and the parse is aborted. A step that returns int passes its code through, such as
// SKIP_VARIABLE; a void step reports OK.
template <typename Step>
int guarded(void* ctx, Step step) {
  auto& reading = *static_cast<Reading*>(ctx);
  try {
    if constexpr (std::is_same_v<decltype(step(reading)), int>) {
      return step(reading);
    } else {
      step(reading);
      return READSTAT_HANDLER_OK;
    }
  } catch (...) {
    reading.failure = std::current_exception();
    return READSTAT_HANDLER_ABORT;
  }
}

int take_metadata(readstat_metadata_t* metadata, void* ctx) {
  return guarded(ctx, [&](Reading& reading) {
    // The library may give null for absent texts; they are stored as empty. A header without a row
    // count leaves declared_rows at -1.
    const char* label = readstat_get_file_label(metadata);
    const char* encoding = readstat_get_file_encoding(metadata);
    const char* table = readstat_get_table_name(metadata);
    reading.survey.file_label = label != nullptr ? label : "";
    reading.survey.encoding = encoding != nullptr ? encoding : "";
    reading.survey.table_name = table != nullptr ? table : "";
    reading.survey.format_version = readstat_get_file_format_version(metadata);
    reading.declared_rows = readstat_get_row_count(metadata);
  });
}

int take_note(int, const char* note, void* ctx) {
  return guarded(ctx, [&](Reading& reading) { reading.survey.notes.emplace_back(note != nullptr ? note : ""); });
}

// The name of a set of value labels. A Stata file gives it in a field of fixed width that the
// reading library hands over as it stands, without an ending zero when the name fills the field:
// it is read to the field's width at most (9 bytes before format 110, 33 before 118, 129 after).
std::string label_set_name(const Reading& reading, const char* name) {
  // For example, a format-114 file reads at most 33 bytes, so a name that fills the field without
  // a zero still ends within it.
  if (name == nullptr) return {};
  if (reading.survey.format != StatFormat::DTA) return name;
  const long version = reading.survey.format_version;
  const std::size_t field = version < 110 ? 9 : version < 118 ? 33 : 129;
  return std::string(name, ::strnlen(name, field));
}

int take_variable(int index, readstat_variable_t* variable, const char* val_labels, void* ctx) {
  return guarded(ctx, [&](Reading& reading) {
    // Variables must arrive by index 0, 1, 2 and so on, because positions in `variables`,
    // `columns`, `label_set_names` and the choice must line up.
    if (index != static_cast<int>(reading.survey.variables.size())) throw PrepError("variables out of order");
    StatVariable v;
    const char* name = readstat_variable_get_name(variable);
    const char* label = readstat_variable_get_label(variable);
    const char* format = readstat_variable_get_format(variable);
    v.name = name != nullptr ? name : "";
    v.label = label != nullptr ? label : "";
    v.format = format != nullptr ? format : "";
    v.storage = storage_of(readstat_variable_get_type(variable));
    v.storage_width = readstat_variable_get_storage_width(variable);
    v.display_width = readstat_variable_get_display_width(variable);
    v.decimals = variable->decimals;
    fill_width_and_decimals(v);
    v.measure = static_cast<StatMeasure>(readstat_variable_get_measure(variable));
    v.alignment = static_cast<StatAlignment>(readstat_variable_get_alignment(variable));
    if (v.storage == StatStorage::STRING) {
      v.kind = StatKind::TEXT;
    } else if (date_scale(reading.survey.format, v.format)) {
      v.kind = StatKind::DATE;
    }
    const int ranges = readstat_variable_get_missing_ranges_count(variable);
    for (int i = 0; i < ranges; ++i) {
      v.missing_ranges.push_back({value_of(readstat_variable_get_missing_range_lo(variable, i)),
                                  value_of(readstat_variable_get_missing_range_hi(variable, i))});
    }
    reading.label_set_names.push_back(label_set_name(reading, val_labels));
    const bool kept = reading.keeps(reading.survey.variables.size());
    if (kept) {
      // A text cell costs its end offset plus its storage width, and a number costs one double.
      // With an 8-byte size_t, a kept double and a 20-byte text give 8 + 8 + 20 = 36 bytes per
      // row.
      reading.kept_row_bytes += v.kind == StatKind::TEXT ? sizeof(std::size_t) + v.storage_width : sizeof(double);
    }
    reading.survey.variables.push_back(std::move(v));
    // Every variable gets a column, kept or not, so `columns[i]` always belongs to `variables[i]`;
    // an unkept one stays empty.
    reading.survey.columns.emplace_back();
    // An unkept variable asks the library to skip its values; take_value also ignores any that
    // still arrive.
    return kept ? READSTAT_HANDLER_OK : READSTAT_HANDLER_SKIP_VARIABLE;
  });
}

// Sizes below 1e9 are rounded up in MB, so 1.5e6 bytes shows as "2 MB" and nothing above zero
// shows as "0 MB"; 7.2e9 shows as "7.2 GB".
std::string size_text(double bytes) {
  char text[64];
  if (bytes >= 1e9) {
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  } else {
    std::snprintf(text, sizeof text, "%.0f MB", std::ceil(bytes / 1e6));
  }
  return text;
}

// A refusal said as it stands, not as a fault of the file's bytes.
struct TooLarge : PrepError {
  using PrepError::PrepError;
};

// Refuses, before a cell is kept, a file whose rows of the kept cells would take more than the
// limit: by the rows its header declares, and again as rows come where it declares none.
void check_size(const Reading& reading, double rows) {
  // For example, 200,000,000 rows at 36 bytes each need 7.2e9 bytes, above the 4e9 limit, so the
  // message names 7.2 GB against 4.0 GB. TooLarge is a PrepError of its own, so parse_stat_survey
  // passes it on unwrapped.
  const double bytes = rows * static_cast<double>(reading.kept_row_bytes);
  if (bytes <= static_cast<double>(STAT_SURVEY_MAX_BYTES)) return;
  std::size_t kept = 0;
  for (std::size_t v = 0; v < reading.survey.variables.size(); ++v) kept += reading.keeps(v) ? 1 : 0;
  throw TooLarge(in_quotes(reading.shown_name) + " is too large to read: its " + std::to_string(static_cast<long long>(rows)) +
                  " rows of " + std::to_string(kept) + (kept == 1 ? " variable" : " variables") + " would take " +
                  size_text(bytes) + " of memory, more than the " + size_text(static_cast<double>(STAT_SURVEY_MAX_BYTES)) +
                  " a survey may take.");
}

// Adds rows of system-missing or empty cells up to `rows` to every kept column.
void fill_rows(Reading& reading, std::size_t rows) {
  // New text rows end where the text bytes already end, so they are empty. New numbers are NaN.
  // `marks` grows only once it exists, keeping it empty while nothing is marked.
  StatSurvey& survey = reading.survey;
  for (std::size_t v = 0; v < survey.columns.size(); ++v) {
    if (!reading.keeps(v)) continue;
    StatColumn& column = survey.columns[v];
    if (survey.variables[v].kind == StatKind::TEXT) {
      column.text_ends.resize(rows, column.text_bytes.size());
    } else {
      column.numbers.resize(rows, std::numeric_limits<double>::quiet_NaN());
    }
    if (!column.marks.empty()) column.marks.resize(rows, 0);
  }
  survey.row_count = rows;
}

int take_value(int obs_index, readstat_variable_t* variable, readstat_value_t value, void* ctx) {
  return guarded(ctx, [&](Reading& reading) {
    StatSurvey& survey = reading.survey;
    const int index = readstat_variable_get_index(variable);
    // A value may belong to the current last row or open the next one (row == row_count); anything
    // further ahead is rejected, so rows arrive without gaps.
    if (obs_index < 0 || index < 0 || static_cast<std::size_t>(index) >= survey.variables.size() ||
        static_cast<std::size_t>(obs_index) > survey.row_count) {
      throw PrepError("a value out of place");
    }
    if (!reading.keeps(static_cast<std::size_t>(index))) return;
    const auto row = static_cast<std::size_t>(obs_index);
    if (row == survey.row_count) {
      if (!reading.size_checked) {
        // The first new row checks the header's declared count. A count of -1 or 0 is raised to 1,
        // so at least one row is checked.
        check_size(reading, static_cast<double>(std::max<long>(reading.declared_rows, 1)));
        reading.size_checked = true;
      }
      // Beyond the declared rows, or without a declaration, every further row is checked as it
      // comes.
      if (reading.declared_rows < 0 || row >= static_cast<std::size_t>(reading.declared_rows)) {
        check_size(reading, static_cast<double>(row + 1));
      }
      fill_rows(reading, row + 1);
    }
    StatColumn& column = survey.columns[static_cast<std::size_t>(index)];
    StatValue cell = value_of(value);
    // A defined-missing value keeps its code in `numbers`; only the mark records that its
    // definition covers it.
    if (cell.missing == StatMissing::NONE && readstat_value_is_defined_missing(value, variable)) {
      cell.missing = StatMissing::DEFINED;
    }
    if (survey.variables[static_cast<std::size_t>(index)].kind == StatKind::TEXT) {
      // Texts are kept one after another: only the last row's may still be given (again).
      if (!cell.is_text) throw PrepError("a number in a text variable");
      if (row + 1 != survey.row_count) throw PrepError("a value out of place");
      // The last row's text is cut back to the previous row's end before appending, so a value
      // given again for that row replaces the earlier one.
      column.text_bytes.resize(row == 0 ? 0 : column.text_ends[row - 1]);
      column.text_bytes += cell.text;
      column.text_ends[row] = column.text_bytes.size();
    } else {
      if (cell.is_text) throw PrepError("a text in a numeric variable");
      column.numbers[row] = cell.number;
    }
    // The mark is the tag for a tagged value, DEFINED_MARK for a defined-missing one, and 0
    // otherwise.
    const char mark = cell.missing == StatMissing::TAGGED ? cell.tag : cell.missing == StatMissing::DEFINED ? StatColumn::DEFINED_MARK : 0;
    // The mark vector is made on the first mark, zero-filled for every row so far.
    if (mark != 0 && column.marks.empty()) column.marks.resize(survey.row_count, 0);
    if (!column.marks.empty()) column.marks[row] = mark;
  });
}

int take_value_label(const char* val_labels, readstat_value_t value, const char* label, void* ctx) {
  return guarded(ctx, [&](Reading& reading) {
    const std::string name = label_set_name(reading, val_labels);
    // Entries with the same set name gather in one set across calls; `text_keys` follows the last
    // entry added.
    StatLabelSet& set = reading.label_sets[name];
    set.name = name;
    StatValueLabel entry{value_of(value), label != nullptr ? label : ""};
    set.text_keys = entry.key.is_text;
    set.labels.push_back(std::move(entry));
  });
}

// Code order: numbers rising, then tagged values by tag, texts in byte order.
bool in_code_order(const StatValueLabel& a, const StatValueLabel& b) {
  // Texts sort after numbers, and any missing key sorts after the plain numbers, ordered by tag.
  const StatValue& x = a.key;
  const StatValue& y = b.key;
  if (x.is_text || y.is_text) return x.is_text == y.is_text ? x.text < y.text : !x.is_text;
  const bool x_tagged = x.missing != StatMissing::NONE;
  const bool y_tagged = y.missing != StatMissing::NONE;
  if (x_tagged != y_tagged) return !x_tagged;
  if (x_tagged) return x.tag < y.tag;
  return x.number < y.number;
}

void finish(Reading& reading) {
  StatSurvey& survey = reading.survey;
  std::map<std::string, int> index_of;
  // The map iterates in name order, so `survey.label_sets` ends up sorted by name; the stable sort
  // keeps equal keys in file order.
  for (auto& [name, set] : reading.label_sets) {
    std::stable_sort(set.labels.begin(), set.labels.end(), in_code_order);
    index_of[name] = static_cast<int>(survey.label_sets.size());
    survey.label_sets.push_back(std::move(set));
  }
  for (std::size_t v = 0; v < survey.variables.size(); ++v) {
    const auto found = index_of.find(reading.label_set_names[v]);
    // A variable that names a set no label arrived for keeps label_set -1.
    if (!reading.label_set_names[v].empty() && found != index_of.end()) survey.variables[v].label_set = found->second;
  }
}

using ParseFunction = readstat_error_t (*)(readstat_parser_t*, const char*, void*);

ParseFunction parse_function(StatFormat format) {
  switch (format) {
    case StatFormat::SAV:
    case StatFormat::ZSAV: return readstat_parse_sav;
    case StatFormat::POR: return readstat_parse_por;
    case StatFormat::DTA: return readstat_parse_dta;
    case StatFormat::SAS7BDAT: return readstat_parse_sas7bdat;
    case StatFormat::XPORT: return readstat_parse_xport;
  }
  // Reached only by a value outside the enumerators.
  return readstat_parse_sav;
}

struct ParserFree {
  void operator()(readstat_parser_t* parser) const { readstat_parser_free(parser); }
};

std::string cannot_read(const std::string& shown_name, StatFormat format, const std::string& reason) {
  const std::string package = stat_format_name(format);
  // For example, an SPSS file gives "Cannot read ... as an SPSS file: ...", and the others take "a
  // Stata" or "a SAS".
  return "Cannot read " + in_quotes(shown_name) + " as " + (package == "SPSS" ? "an " : "a ") + package +
         " file: " + reason + ".";
}

}  // namespace

std::string_view StatColumn::text(std::size_t row) const {
  // A row past the end, as in a column that was not kept, gives an empty text.
  if (row >= text_ends.size()) return {};
  const std::size_t start = row == 0 ? 0 : text_ends[row - 1];
  return std::string_view(text_bytes).substr(start, text_ends[row] - start);
}

void StatColumn::append(const StatValue& cell) {
  // The row count so far, taken from whichever vector this column uses; a first mark back-fills
  // zeros for those rows.
  const std::size_t row = std::max(numbers.size(), text_ends.size());
  if (cell.is_text) {
    text_bytes += cell.text;
    text_ends.push_back(text_bytes.size());
  } else {
    numbers.push_back(cell.missing == StatMissing::SYSTEM ? std::numeric_limits<double>::quiet_NaN() : cell.number);
  }
  const char mark = cell.missing == StatMissing::TAGGED ? cell.tag : cell.missing == StatMissing::DEFINED ? DEFINED_MARK : 0;
  if (mark != 0 && marks.empty()) marks.resize(row, 0);
  if (!marks.empty()) marks.push_back(mark);
}

StatValue StatSurvey::cell(std::size_t row, std::size_t variable) const {
  StatValue value;
  value.is_text = variables[variable].kind == StatKind::TEXT;
  // `variable` must be below `variables.size()`. An empty column, such as one that was not kept,
  // yields NaN (SYSTEM) or an empty text; a mark then overrides the missing kind.
  const StatColumn* column = variable < columns.size() ? &columns[variable] : nullptr;
  if (value.is_text) {
    if (column != nullptr) value.text = column->text(row);
  } else {
    value.number = column != nullptr && row < column->numbers.size() ? column->numbers[row]
                                                                       : std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(value.number)) value.missing = StatMissing::SYSTEM;
  }
  const char mark = column != nullptr && row < column->marks.size() ? column->marks[row] : 0;
  if (mark == StatColumn::DEFINED_MARK) {
    value.missing = StatMissing::DEFINED;
  } else if (mark != 0) {
    value.missing = StatMissing::TAGGED;
    value.tag = mark;
  }
  return value;
}

const StatLabelSet* StatSurvey::label_set_of(const StatVariable& variable) const {
  if (variable.label_set < 0 || static_cast<std::size_t>(variable.label_set) >= label_sets.size()) return nullptr;
  return &label_sets[static_cast<std::size_t>(variable.label_set)];
}

const std::string* StatSurvey::value_label(const StatVariable& variable, const StatValue& cell) const {
  const StatLabelSet* set = label_set_of(variable);
  if (set == nullptr) return nullptr;
  // The scan is linear, and the first match in code order wins. Defined-missing cells match by
  // their kept code, tagged cells only by an equal tag, and system-missing cells match nothing.
  for (const StatValueLabel& entry : set->labels) {
    const StatValue& key = entry.key;
    if (key.is_text != cell.is_text) continue;
    const bool match = key.is_text                                ? key.text == cell.text
                       : key.missing == StatMissing::TAGGED       ? cell.missing == StatMissing::TAGGED && cell.tag == key.tag
                       : cell.missing == StatMissing::NONE || cell.missing == StatMissing::DEFINED
                           ? key.missing == StatMissing::NONE && key.number == cell.number
                           : false;
    if (match) return &entry.label;
  }
  return nullptr;
}

std::optional<StatFormat> stat_format_of(const std::string& path, std::string_view start) {
  // Content is tested first, so a file whose extension is wrong or absent is still recognised by
  // its bytes.
  if (const auto by_content = format_by_content(start)) return by_content;
  return format_by_extension(path);
}

bool is_stat_survey_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string start(SNIFFED_BYTES, '\0');
  // A file that cannot be opened gives an empty start, leaving the extension alone to decide.
  if (file) {
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(file.gcount()));
  } else {
    start.clear();
  }
  return stat_format_of(path, start).has_value();
}

StatSurvey read_stat_survey(const std::string& path, const StatReadChoice& choice) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw PrepError("Cannot open " + in_quotes(path) + ": " + std::strerror(errno) + ".");
  // Read once into a string of the file's size (a stream copy would hold the bytes twice).
  std::string text;
  char chunk[1 << 16];
  // The size from seeking to the end only reserves room; the loop below appends whatever is
  // actually read.
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekg(0, std::ios::beg);
  if (size > 0) text.reserve(static_cast<std::size_t>(size));
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) text.append(chunk, static_cast<std::size_t>(file.gcount()));
  // Only bad() counts as a failure: the failbit and eofbit that end the loop at the end of the
  // file are expected.
  if (file.bad()) throw PrepError("Cannot read " + in_quotes(path) + ": " + std::strerror(errno) + ".");
  const auto format = stat_format_of(path, std::string_view(text).substr(0, SNIFFED_BYTES));
  if (!format) throw PrepError(in_quotes(path) + " is not a file of SPSS, Stata or SAS.");
  return parse_stat_survey(text, *format, path, choice);
}

StatSurvey parse_stat_survey(std::string_view bytes, StatFormat format, const std::string& shown_name,
                             const StatReadChoice& choice) {
  // The deleter frees the parser on every path out, including the rethrows below.
  const std::unique_ptr<readstat_parser_t, ParserFree> parser(readstat_parser_init());
  if (!parser) throw PrepError(cannot_read(shown_name, format, readstat_error_message(READSTAT_ERROR_MALLOC)));
  MemoryFile memory{bytes, 0};
  readstat_set_open_handler(parser.get(), open_memory);
  readstat_set_close_handler(parser.get(), close_memory);
  readstat_set_seek_handler(parser.get(), seek_memory);
  readstat_set_read_handler(parser.get(), read_memory);
  readstat_set_update_handler(parser.get(), update_memory);
  readstat_set_io_ctx(parser.get(), &memory);
  readstat_set_metadata_handler(parser.get(), take_metadata);
  readstat_set_note_handler(parser.get(), take_note);
  readstat_set_variable_handler(parser.get(), take_variable);
  readstat_set_value_handler(parser.get(), take_value);
  readstat_set_value_label_handler(parser.get(), take_value_label);
  // Names, labels and texts arrive converted to UTF-8, whatever the file's encoding.
  readstat_set_handler_character_encoding(parser.get(), "UTF-8");

  Reading reading;
  reading.survey.format = format;
  reading.choice = choice;
  reading.shown_name = shown_name;
  // For a header, one row is enough to reach the value labels that follow the variables.
  if (!choice.cells) readstat_set_row_limit(parser.get(), 1);
  const readstat_error_t error = parse_function(format)(parser.get(), shown_name.c_str(), &reading);
  // The handler's exception is checked before the library's error code, because the aborted parse
  // also returns an error whose message would hide the real reason. TooLarge passes unchanged, any
  // other PrepError is wrapped to name the file and format, and other exceptions propagate as they
  // are.
  if (reading.failure) {
    try {
      std::rethrow_exception(reading.failure);
    } catch (const TooLarge&) {
      throw;
    } catch (const PrepError& fault) {
      throw PrepError(cannot_read(shown_name, format, fault.what()));
    }
  }
  if (error != READSTAT_OK) throw PrepError(cannot_read(shown_name, format, readstat_error_message(error)));
  // Runs only after a successful parse; label sets and their links exist only from here on.
  finish(reading);
  return std::move(reading.survey);
}

std::string stat_cell_text(StatFormat file_format, const StatVariable& variable, const StatValue& cell) {
  // Any missing kind gives an empty text, including a defined-missing code that is still stored.
  if (!cell.has_value()) return {};
  if (cell.is_text) return cell.text;
  if (variable.kind == StatKind::DATE) {
    // When the format is no longer a date format, the number is shown as it is.
    if (const auto scale = date_scale(file_format, variable.format)) return date_text(*scale, cell.number);
  }
  return exact_number_text(cell.number);
}

std::string stat_format_name(StatFormat format) {
  switch (format) {
    case StatFormat::SAV:
    case StatFormat::ZSAV:
    case StatFormat::POR: return "SPSS";
    case StatFormat::DTA: return "Stata";
    case StatFormat::SAS7BDAT:
    case StatFormat::XPORT: return "SAS";
  }
  // Reached only by a value outside the enumerators.
  return "SPSS";
}

}  // namespace korvan
