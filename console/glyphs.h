// The PC character set on a Unicode terminal: what each byte of the screen grid shows as, and
// which byte a typed character stands for.
#pragma once

#include <array>
#include <cstdint>

namespace korvan {

// What each byte of the grid shows as. Without a UTF-8 locale only ASCII can be trusted, and
// the other bytes show as '?'; so does a glyph the locale would draw two cells wide or not at all.
std::array<wchar_t, 256> glyph_table(bool utf8);

// The byte a typed character stands for: the PC character that shows as it, or 0 for none.
std::uint16_t byte_for_character(wchar_t character);

}  // namespace korvan
