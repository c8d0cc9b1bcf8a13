// The colour table: all 128 screen attributes, each shown in its own colours, and a field to
// type the number of one.
#pragma once

#include <cstdint>

#include "formats/run_control.h"  // usable_color

namespace korvan {

// The attribute the table is shown in (light cyan on black), whatever the run's colour.
constexpr std::int16_t COLOR_TABLE_ATTRIBUTE = 11;

// Shows the table and reads a number. Returns the colour typed when it is usable, 0 for 0 or
// a multiple of 17, or the number field's code when nothing was typed, or End, F1 or X was
// pressed. A number above 127 beeps and is read again. The caller paints the screen in
// COLOR_TABLE_ATTRIBUTE first.
std::int16_t choose_color();

}  // namespace korvan
