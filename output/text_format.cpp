/*
 * Formats into a 256-byte stack buffer and, only when the text is longer, formats again into a
 * heap buffer of the exact length; a negative length from vsnprintf gives an empty string.
 */
#include "output/text_format.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace korvan {

std::string string_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = string_vprintf(format, args);
  va_end(args);
  return text;
}

std::string string_vprintf(const char* format, va_list args) {
  char small[256];
  va_list again;
  // The first vsnprintf uses up args; the second pass reads this copy instead.
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else if (length >= 0) {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    text.assign(large.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
  return text;
}

}  // namespace korvan
