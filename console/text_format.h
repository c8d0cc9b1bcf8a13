// printf-style formatting into a std::string, with the compiler checking every format.
#pragma once

#include <string>

namespace korvan {

std::string string_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace korvan
