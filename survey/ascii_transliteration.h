// UTF-8 text as plain ASCII, the same in every locale: letters with accents lose them (é e,
// ß ss, æ ae, þ th), typographic quotes, dashes and spaces become their ASCII kin, and each
// other character becomes one '?', as does each byte that is not valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

std::string transliterate_to_ascii(std::string_view utf8);

}  // namespace korvan
