// The one-line field editors: a text edited in place in a band of columns, and a small
// unsigned number typed into an empty field. Special keys end an edit with a negative code
// that says what the user wants, so that a caller can show help and come back to the field.
#pragma once

#include <cstdint>
#include <string>

namespace korvan {

// Results of edit_text_field besides the text's length.
constexpr std::int16_t TEXT_FIELD_END = -1;
constexpr std::int16_t TEXT_FIELD_HELP = -4;

// Results of edit_number_field besides the number.
constexpr std::int16_t NUMBER_FIELD_ABANDON = -1;  // 'X' or 'x'
constexpr std::int16_t NUMBER_FIELD_END = -2;
constexpr std::int16_t NUMBER_FIELD_EMPTY = -3;  // left with nothing typed
constexpr std::int16_t NUMBER_FIELD_HELP = -4;

// The widest number field; it is always blanked this wide.
constexpr int NUMBER_FIELD_CELLS = 5;

// Edits the terminated text in `buffer` on `row`, columns `first` to `last` (0-based, as
// set_cursor takes them). The buffer must hold last - first + 2 bytes. Typing overwrites;
// Esc brings back the text the edit began with. Returns the text's length for Enter or Down,
// TEXT_FIELD_END for End and TEXT_FIELD_HELP for F1; the buffer keeps the edits in every case.
std::int16_t edit_text_field(int row, int first, int last, char* buffer);
// Replaces the text in a text field's buffer (width + 2 bytes, as edit_text_field takes it)
// with the text, cut to the width.
void set_text_field(char* buffer, int width, const std::string& text);

// The forms of the companion programs edit their fields as above, except that Esc leaves the
// field at once with FIELD_LEAVE (the text field's buffer keeps its edits), for the form to leave
// its screen.
// A text field that offers a list to choose from also ends with FIELD_LIST for PgDn, for the form
// to show the list.
// In them Ctrl+K clears the text from the cursor to the field's end. A field whose old text is
// usually replaced (a label typed over) clears that tail on the first character typed as well, as
// line editors do; a shorter text typed over a longer one then keeps nothing of it.
constexpr std::int16_t FIELD_LEAVE = -5;
constexpr std::int16_t FIELD_LIST = -6;
constexpr std::uint16_t KEY_CLEAR_TO_END = 11;  // Ctrl+K
enum class FirstCharacter { OVERWRITES, CLEARS_TAIL };
std::int16_t edit_form_text_field(int row, int first, int last, char* buffer, bool offers_list = false,
                                  FirstCharacter first_character = FirstCharacter::OVERWRITES);
std::int16_t edit_form_number_field(int row, int column, int width, bool* left_up = nullptr);

// Reads a number of up to `width` digits (1 to 5) into the field whose first cell is at the
// 1-based `row` and `column`, as fill_attribute counts them. The field opens blank. Returns
// the number, truncated to 16 bits, or one of the NUMBER_FIELD codes. With `left_up`, tells
// whether the field was left with Up (for the caller to move to the previous field).
std::int16_t edit_number_field(int row, int column, int width, bool* left_up = nullptr);

}  // namespace korvan
