// Reading decimal integers the way the control file's readers do: optional white space, an
// optional sign, digits. Reading stops at the first place that cannot start a number.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace korvan {

inline bool is_blank_or_line_end(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline void skip_white_space(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && is_blank_or_line_end(text[pos])) ++pos;
}

// Skips white space, then reads one integer; on failure the position stays where it was.
// Magnitudes beyond what a long holds are clamped, which every caller treats as out of range.
inline std::optional<long> scan_integer(std::string_view text, std::size_t& pos) {
  std::size_t p = pos;
  skip_white_space(text, p);
  bool negative = false;
  if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
  if (p >= text.size() || text[p] < '0' || text[p] > '9') return std::nullopt;
  long value = 0;
  constexpr long LIMIT = 1L << 40;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    if (value < LIMIT) value = value * 10 + (text[p] - '0');
    ++p;
  }
  pos = p;
  return negative ? -value : value;
}

}  // namespace korvan
