#include "tools/batch_writer.h"

#include <bit>
#include <fstream>

#include "control/control_file.h"

namespace korvan {

namespace {

void put_int16(std::string& out, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  out.push_back(static_cast<char>(bits & 0xFF));
  out.push_back(static_cast<char>(bits >> 8));
}

void put_uint32(std::string& out, std::uint32_t bits) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

}  // namespace

std::string data_file_bytes(const DataFileFlags& flags, std::int16_t file_variables,
                            const std::vector<RespondentRecord>& records) {
  std::string out;
  put_int16(out, flags.standardized);
  put_int16(out, flags.centered);
  put_int16(out, flags.weighted);
  put_int16(out, file_variables);
  for (const RespondentRecord& record : records) {
    put_uint32(out, static_cast<std::uint32_t>(record.respondent_number));
    for (float value : record.values) put_uint32(out, std::bit_cast<std::uint32_t>(value));
  }
  return out;
}

std::string labels_file_text(const std::vector<std::string>& labels) {
  std::string out;
  for (const std::string& label : labels) out += label + "\r\n";
  return out;
}

std::string control_file_text(const std::vector<RunControl>& runs) {
  std::string out;
  for (const RunControl& run : runs) out += format_run_lines(run);
  return out;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

RunControl default_run(int run_number, const std::string& title, int respondents, int variables) {
  RunControl run = new_run_defaults(static_cast<std::int16_t>(run_number), DEFAULT_SCREEN_COLOR);
  run.title = title;
  run.respondents = static_cast<std::int16_t>(respondents);
  run.variables = static_cast<std::int16_t>(variables);
  return run;
}

}  // namespace korvan
