// Pieces of the companion programs' messages: a count with its noun, and a header name, cell or
// file name quoted so that the message stays on its line.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// "1 variable", "2 variables", "0 variables"; `nouns` when the plural is not the noun with an s.
std::string count_of(long count, std::string_view noun, std::string_view nouns = {});

// The text with each control character written as an escape: \n, \r, \t, other bytes as \xNN.
std::string escaped(std::string_view text);

// The escaped text in double quotes.
std::string in_quotes(std::string_view text);

}  // namespace korvan
