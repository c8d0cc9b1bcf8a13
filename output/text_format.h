// printf-style formatting into a std::string, with the compiler checking every format.
#pragma once

#include <cstdarg>
#include <string>

namespace korvan {

std::string string_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the values already gathered; args is left for the caller to end.
std::string string_vprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace korvan
