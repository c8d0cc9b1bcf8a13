// Writes the small survey files of the statistical packages that the tests read, through the
// library's own writer, into FOLDER:
//   survey.sav  40 respondents of a service study: a respondent number, gender and region with
//               value labels (gender measured as nominal), four ratings with question texts as
//               variable labels, q1 with the user-missing codes 98 "Don't know" and 99
//               "Refused", q2 with the missing range 97 to 99 and the missing value -1, a string
//               variable (the city) and a date (the last visit);
//   survey.dta  8 respondents: two scores with Stata's extended missing values .a and .b, and a
//               sector with value labels;
//   firms.zsav, firms.por, firms.xpt, firms.sas7bdat  the same five firms in each: a number, a
//               score with a missing value (and SAS's special missing value .A) and a name;
//   scale.sav   12 respondents exported with every variable measured as scale, as many exports
//               save them: gender (Female/Male labels on every code), income (a label only on
//               its missing code 99), service (labels on every code 1 to 3), a rating 1 to 5
//               labelled only at its ends, and a rating without labels.
// Every value follows from the respondent's number alone, so the files are the same at each run.
//
//   make_stat_fixtures FOLDER
#include <readstat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Output {
  std::string bytes;
};

ssize_t take_bytes(const void* data, size_t length, void* ctx) {
  static_cast<Output*>(ctx)->bytes.append(static_cast<const char*>(data), length);
  return static_cast<ssize_t>(length);
}

bool save(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

bool check(readstat_error_t error, const char* step) {
  if (error == READSTAT_OK) return true;
  std::fprintf(stderr, "make_stat_fixtures: %s: %s\n", step, readstat_error_message(error));
  return false;
}

// Days from 1970-01-01 to a civil date.
long days_from_civil(long y, long m, long d) {
  y -= m <= 2 ? 1 : 0;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr time_t FILE_TIME = 1718000000;  // a fixed time of writing, for the same bytes at each run
constexpr int SAV_RESPONDENTS = 40;
const char* const CITIES[] = {"Aberdeen", "Bergen", "Cork", "Dundee", "Esbjerg"};

// The ratings of respondent i (0-based): two groups of 20 that differ on every rating.
double rating(int i, int item) {
  const bool second = i >= SAV_RESPONDENTS / 2;
  const int base = second ? 7 : 2;
  return base + (i * (item + 3)) % 3;
}

bool write_sav(const std::string& path) {
  Output output;
  readstat_writer_t* writer = readstat_writer_init();
  readstat_set_data_writer(writer, take_bytes);
  readstat_writer_set_file_label(writer, "Service study 2024");
  readstat_writer_set_file_timestamp(writer, FILE_TIME);

  readstat_label_set_t* genders = readstat_add_label_set(writer, READSTAT_TYPE_DOUBLE, "genders");
  readstat_label_double_value(genders, 1, "Female");
  readstat_label_double_value(genders, 2, "Male");
  readstat_label_set_t* regions = readstat_add_label_set(writer, READSTAT_TYPE_DOUBLE, "regions");
  readstat_label_double_value(regions, 4, "West");
  readstat_label_double_value(regions, 1, "North");
  readstat_label_double_value(regions, 2, "South");
  readstat_label_double_value(regions, 3, "East");
  readstat_label_set_t* answers = readstat_add_label_set(writer, READSTAT_TYPE_DOUBLE, "answers");
  readstat_label_double_value(answers, 1, "Very poor");
  readstat_label_double_value(answers, 10, "Excellent");
  readstat_label_double_value(answers, 98, "Don't know");
  readstat_label_double_value(answers, 99, "Refused");

  readstat_variable_t* respid = readstat_add_variable(writer, "respid", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_set_format(respid, "F8.0");
  readstat_variable_set_label(respid, "Respondent number");
  readstat_variable_t* gender = readstat_add_variable(writer, "gender", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_set_format(gender, "F1.0");
  readstat_variable_set_label(gender, "What is your gender?");
  readstat_variable_set_label_set(gender, genders);
  readstat_variable_set_measure(gender, READSTAT_MEASURE_NOMINAL);
  readstat_variable_t* region = readstat_add_variable(writer, "region", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_set_format(region, "F1.0");
  readstat_variable_set_label(region, "In which region do you live?");
  readstat_variable_set_label_set(region, regions);
  readstat_variable_t* q1 = readstat_add_variable(writer, "q1", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_set_format(q1, "F2.0");
  readstat_variable_set_label(q1, "How satisfied are you with our service overall?");
  readstat_variable_set_label_set(q1, answers);
  readstat_variable_add_missing_double_value(q1, 98);
  readstat_variable_add_missing_double_value(q1, 99);
  readstat_variable_t* q2 = readstat_add_variable(writer, "q2", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_set_format(q2, "F4.1");
  readstat_variable_set_label(q2, "Qualit\xc3\xa4t der Beratung");
  readstat_variable_add_missing_double_range(q2, 97, 99);
  readstat_variable_add_missing_double_value(q2, -1);
  readstat_variable_t* q3 = readstat_add_variable(writer, "q3", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_set_format(q3, "F2.0");
  readstat_variable_set_label(q3, "How likely are you to recommend us?");
  readstat_variable_t* q4 = readstat_add_variable(writer, "q4", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_set_format(q4, "F2.0");
  readstat_variable_t* city = readstat_add_variable(writer, "city", READSTAT_TYPE_STRING, 12);
  readstat_variable_set_format(city, "A12");
  readstat_variable_set_label(city, "City");
  readstat_variable_t* visit = readstat_add_variable(writer, "visit", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_set_format(visit, "DATE11");
  readstat_variable_set_label(visit, "Date of the last visit");

  bool ok = check(readstat_begin_writing_sav(writer, &output, SAV_RESPONDENTS), "survey.sav");
  constexpr long SPSS_EPOCH = -141428;  // 1582-10-14, in days from 1970-01-01
  for (int i = 0; ok && i < SAV_RESPONDENTS; ++i) {
    readstat_begin_row(writer);
    readstat_insert_double_value(writer, respid, 1001 + i);
    readstat_insert_double_value(writer, gender, 1 + (i % 2));
    readstat_insert_double_value(writer, region, 1 + (i % 4));
    // Respondent 1004 does not know, 1008 refuses, 1012 has no answer at all.
    const double q1_value = i == 3 ? 98 : i == 7 ? 99 : rating(i, 0);
    if (i == 11) {
      readstat_insert_missing_value(writer, q1);
    } else {
      readstat_insert_double_value(writer, q1, q1_value);
    }
    // 1006 falls in the missing range, 1010 gives the missing value -1; the rest have halves.
    const double q2_value = i == 5 ? 97.5 : i == 9 ? -1 : rating(i, 1) + (i % 2) * 0.5;
    readstat_insert_double_value(writer, q2, q2_value);
    readstat_insert_double_value(writer, q3, rating(i, 2));
    readstat_insert_double_value(writer, q4, rating(i, 3));
    readstat_insert_string_value(writer, city, i == 2 ? "" : CITIES[i % 5]);
    const long day = days_from_civil(2024, 1 + (i % 12), 1 + i) - SPSS_EPOCH;
    readstat_insert_double_value(writer, visit, static_cast<double>(day) * 86400.0);
    ok = check(readstat_end_row(writer), "survey.sav row");
  }
  ok = ok && check(readstat_end_writing(writer), "survey.sav");
  readstat_writer_free(writer);
  return ok && save(path, output.bytes);
}

bool write_dta(const std::string& path) {
  Output output;
  readstat_writer_t* writer = readstat_writer_init();
  readstat_set_data_writer(writer, take_bytes);
  readstat_writer_set_file_label(writer, "Firms 2024");
  readstat_writer_set_file_timestamp(writer, FILE_TIME);
  readstat_label_set_t* sectors = readstat_add_label_set(writer, READSTAT_TYPE_INT32, "sectors");
  readstat_label_int32_value(sectors, 1, "Public");
  readstat_label_int32_value(sectors, 2, "Private");
  readstat_label_tagged_value(sectors, 'a', "Not asked");

  readstat_variable_t* id = readstat_add_variable(writer, "id", READSTAT_TYPE_INT32, 0);
  readstat_variable_set_label(id, "Firm number");
  readstat_variable_t* score1 = readstat_add_variable(writer, "score1", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_set_label(score1, "Turnover growth");
  readstat_variable_set_format(score1, "%9.2f");
  readstat_variable_t* score2 = readstat_add_variable(writer, "score2", READSTAT_TYPE_DOUBLE, 0);
  readstat_variable_set_label(score2, "Staff growth");
  readstat_variable_t* sector = readstat_add_variable(writer, "sector", READSTAT_TYPE_INT32, 0);
  readstat_variable_set_label(sector, "Sector");
  readstat_variable_set_label_set(sector, sectors);

  constexpr int FIRMS = 8;
  bool ok = check(readstat_begin_writing_dta(writer, &output, FIRMS), "survey.dta");
  for (int i = 0; ok && i < FIRMS; ++i) {
    readstat_begin_row(writer);
    readstat_insert_int32_value(writer, id, 11 + i);
    // Firm 13's turnover is .a (not asked), firm 16's staff growth .b (refused), firm 17's
    // turnover plain missing.
    if (i == 2) {
      readstat_insert_tagged_missing_value(writer, score1, 'a');
    } else if (i == 6) {
      readstat_insert_missing_value(writer, score1);
    } else {
      readstat_insert_double_value(writer, score1, 0.25 * i - 0.5);
    }
    if (i == 5) {
      readstat_insert_tagged_missing_value(writer, score2, 'b');
    } else {
      readstat_insert_double_value(writer, score2, 1.5 + i);
    }
    if (i == 4) {
      readstat_insert_tagged_missing_value(writer, sector, 'a');
    } else {
      readstat_insert_int32_value(writer, sector, 1 + (i % 2));
    }
    ok = check(readstat_end_row(writer), "survey.dta row");
  }
  ok = ok && check(readstat_end_writing(writer), "survey.dta");
  readstat_writer_free(writer);
  return ok && save(path, output.bytes);
}

// The same five firms in each of the other formats: a number, a score with one plain missing
// value and, where the format has them, one special missing value (.A), and a name.
enum class Package { ZSAV, POR, XPORT, SAS7BDAT };

bool write_small(const std::string& path, Package package) {
  Output output;
  readstat_writer_t* writer = readstat_writer_init();
  readstat_set_data_writer(writer, take_bytes);
  readstat_writer_set_file_label(writer, "Five firms");
  readstat_writer_set_file_timestamp(writer, FILE_TIME);
  readstat_variable_t* id = readstat_add_variable(writer, "ID", READSTAT_TYPE_DOUBLE, 8);
  readstat_variable_set_label(id, "Firm number");
  readstat_variable_t* score = readstat_add_variable(writer, "SCORE", READSTAT_TYPE_DOUBLE, 8);
  readstat_variable_set_label(score, "Growth score");
  readstat_variable_t* name = readstat_add_variable(writer, "NAME", READSTAT_TYPE_STRING, 8);
  readstat_variable_set_label(name, "Firm name");
  constexpr int FIRMS = 5;
  const char* const names[FIRMS] = {"Acme", "Bolt", "Crane", "Dyna", "Echo"};
  const bool sas = package == Package::XPORT || package == Package::SAS7BDAT;
  readstat_error_t error = READSTAT_OK;
  switch (package) {
    case Package::ZSAV:
      readstat_writer_set_compression(writer, READSTAT_COMPRESS_BINARY);
      error = readstat_begin_writing_sav(writer, &output, FIRMS);
      break;
    case Package::POR: error = readstat_begin_writing_por(writer, &output, FIRMS); break;
    case Package::XPORT: error = readstat_begin_writing_xport(writer, &output, FIRMS); break;
    case Package::SAS7BDAT: error = readstat_begin_writing_sas7bdat(writer, &output, FIRMS); break;
  }
  bool ok = check(error, path.c_str());
  for (int i = 0; ok && i < FIRMS; ++i) {
    readstat_begin_row(writer);
    readstat_insert_double_value(writer, id, 21 + i);
    if (i == 1) {
      readstat_insert_missing_value(writer, score);
    } else if (i == 3 && sas) {
      readstat_insert_tagged_missing_value(writer, score, 'A');
    } else {
      readstat_insert_double_value(writer, score, 0.5 * i);
    }
    readstat_insert_string_value(writer, name, names[i]);
    ok = check(readstat_end_row(writer), path.c_str());
  }
  ok = ok && check(readstat_end_writing(writer), path.c_str());
  readstat_writer_free(writer);
  return ok && save(path, output.bytes);
}

// Labels that cover every observed code make a variable categorical whatever its measure says;
// labels only on a missing code or on the ends of a scale do not.
bool write_scale_sav(const std::string& path) {
  Output output;
  readstat_writer_t* writer = readstat_writer_init();
  readstat_set_data_writer(writer, take_bytes);
  readstat_writer_set_file_label(writer, "Exported with measure scale");
  readstat_writer_set_file_timestamp(writer, FILE_TIME);
  readstat_label_set_t* genders = readstat_add_label_set(writer, READSTAT_TYPE_DOUBLE, "genders");
  readstat_label_double_value(genders, 1, "Female");
  readstat_label_double_value(genders, 2, "Male");
  readstat_label_set_t* refusals = readstat_add_label_set(writer, READSTAT_TYPE_DOUBLE, "refusals");
  readstat_label_double_value(refusals, 99, "Refused");
  readstat_label_set_t* services = readstat_add_label_set(writer, READSTAT_TYPE_DOUBLE, "services");
  readstat_label_double_value(services, 1, "Basic");
  readstat_label_double_value(services, 2, "Plus");
  readstat_label_double_value(services, 3, "Premium");
  readstat_label_set_t* ends = readstat_add_label_set(writer, READSTAT_TYPE_DOUBLE, "ends");
  readstat_label_double_value(ends, 1, "Very poor");
  readstat_label_double_value(ends, 5, "Very good");

  const auto add = [&](const char* name, const char* label, readstat_label_set_t* set) {
    readstat_variable_t* variable = readstat_add_variable(writer, name, READSTAT_TYPE_DOUBLE, 0);
    readstat_variable_set_format(variable, "F8.0");
    readstat_variable_set_label(variable, label);
    if (set != nullptr) readstat_variable_set_label_set(variable, set);
    readstat_variable_set_measure(variable, READSTAT_MEASURE_SCALE);
    return variable;
  };
  readstat_variable_t* respid = add("respid", "Respondent number", nullptr);
  readstat_variable_t* gender = add("gender", "Respondent gender", genders);
  readstat_variable_t* income = add("income", "Household income", refusals);
  readstat_variable_add_missing_double_value(income, 99);
  readstat_variable_t* service = add("service", "Service level", services);
  readstat_variable_t* quality = add("quality", "Quality of the service", ends);
  readstat_variable_t* visits = add("visits", "Visits last year", nullptr);

  constexpr int RESPONDENTS = 12;
  bool ok = check(readstat_begin_writing_sav(writer, &output, RESPONDENTS), "scale.sav");
  for (int i = 0; ok && i < RESPONDENTS; ++i) {
    readstat_begin_row(writer);
    readstat_insert_double_value(writer, respid, 1001 + i);
    readstat_insert_double_value(writer, gender, 1 + (i % 2));
    // Respondent 1005 refuses to give an income.
    readstat_insert_double_value(writer, income, i == 4 ? 99 : 20 + 5 * i);
    readstat_insert_double_value(writer, service, 1 + (i % 3));
    readstat_insert_double_value(writer, quality, 1 + (i % 5));
    readstat_insert_double_value(writer, visits, i % 4);
    ok = check(readstat_end_row(writer), "scale.sav row");
  }
  ok = ok && check(readstat_end_writing(writer), "scale.sav");
  readstat_writer_free(writer);
  return ok && save(path, output.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_stat_fixtures FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const bool written = write_sav(folder + "/survey.sav") && write_dta(folder + "/survey.dta") &&
                       write_small(folder + "/firms.zsav", Package::ZSAV) &&
                       write_small(folder + "/firms.por", Package::POR) &&
                       write_small(folder + "/firms.xpt", Package::XPORT) &&
                       write_small(folder + "/firms.sas7bdat", Package::SAS7BDAT) &&
                       write_scale_sav(folder + "/scale.sav");
  if (!written) {
    std::fprintf(stderr, "make_stat_fixtures: cannot write the fixtures into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
