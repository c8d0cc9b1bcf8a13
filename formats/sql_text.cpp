/*
 * Quotes SQL names and writes doubles as SQL literals, throwing SqlTextError for inputs that have
 * no SQL form.
 */
#include "formats/sql_text.h"

#include <cmath>
#include <cstdio>

namespace korvan {

std::string sql_identifier(std::string_view name) {
  if (name.empty()) throw SqlTextError("An empty name cannot be written in SQL.");
  if (name.find('\0') != std::string_view::npos) throw SqlTextError("A name holding a zero byte cannot be written in SQL.");
  std::string quoted = "\"";
  for (const char c : name) {
    // For example, a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string sql_double(double value) {
  if (!std::isfinite(value)) throw SqlTextError("An infinite or undefined number cannot be written in SQL.");
  char text[40];
  // Gives one digit before the point plus 16 after, i.e. 17 significant digits; the longest,
  // -1.7976931348623157E+308, is 24 characters, within the 40-byte buffer.
  std::snprintf(text, sizeof text, "%.16E", value);
  return text;
}

}  // namespace korvan
