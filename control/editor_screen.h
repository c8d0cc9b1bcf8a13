// Small screen helpers shared by the control values editor's screens; the pieces every
// program's screens use are in console/screen_pieces.h.
#pragma once

#include "console/screen.h"

namespace korvan {

// The cursor of a field being edited.
inline void show_underline_cursor() { set_cursor_shape(CURSOR_UNDERLINE_KIND, 12, 13); }
inline void beep() { screen_putc('\a'); }

}  // namespace korvan
