#include "console/field_editors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "console/screen.h"

namespace korvan {


namespace {

constexpr int UNDERLINE_START = 12;
constexpr int UNDERLINE_END = 13;

bool is_printable(std::uint16_t key) { return key >= 32 && key <= 126; }

// A terminator moved into view shows as a blank, not as a zero byte in the cell.
void show_character(char character) { screen_putc(character == '\0' ? ' ' : character); }

// Moves the characters from the cursor column on one place left, showing each, and ends the
// text at the last column; the cursor is expected at column p.
void close_up(int p, int first, int last, char* buffer) {
  for (int i = p; i < last; ++i) {
    buffer[i - first] = buffer[i - first + 1];
    show_character(buffer[i - first]);
  }
  buffer[last - first] = '\0';
  screen_putc(' ');
}

// What Esc does in a field: the system's editors bring back the text the edit began with (and
// ignore it in a number), the companion forms' leave the field.
enum class EscapeKey { RESTORES, LEAVES };
// Whether PgDn ends the edit for a list to choose from.
enum class PageDown { IGNORED, LISTS };

// Clears the text from column p to the field's end, on the screen too; the cursor stays.
void clear_tail(int p, int row, int first, int last, char* buffer) {
  for (int i = p; i <= last; ++i) buffer[i - first] = '\0';
  set_cursor(row, p);
  for (int column = p; column <= last; ++column) screen_putc(' ');
}

// The companion forms' editing keys beside those of the system's editors.
struct FormKeys {
  bool clear_to_end = false;  // Ctrl+K
  FirstCharacter first_character = FirstCharacter::OVERWRITES;
};

std::int16_t text_field(int row, int first, int last, char* buffer, EscapeKey escape, PageDown page_down,
                        FormKeys form_keys = {}) {
  const int width = last - first + 1;
  std::string entry_text;
  for (;;) {
    // (Re)start: a text longer than the field is cut at the field's end, so that it never
    // spills past the last column and Esc can always bring it back.
    const auto length = static_cast<int>(strnlen(buffer, static_cast<std::size_t>(width)));
    for (int i = length; i <= width; ++i) buffer[i] = '\0';
    entry_text.assign(buffer, static_cast<std::size_t>(length));
    set_cursor(row, first);
    screen_printf("%s", buffer);
    for (int column = first + length; column <= last; ++column) screen_putc(' ');
    flush_keys();
    set_cursor_shape(CURSOR_UNDERLINE_KIND, UNDERLINE_START, UNDERLINE_END);
    int p = first;
    bool typed = false;  // a character typed since the edit (re)started

    bool restart = false;
    while (!restart) {
      if (p > last) p = last;
      set_cursor(row, p);
      const std::uint16_t key = get_key();
      const int text_length = static_cast<int>(std::strlen(buffer));
      switch (key) {
        case KEY_END:
          return TEXT_FIELD_END;
        case KEY_F1:
          return TEXT_FIELD_HELP;
        case KEY_ESC:
          if (escape == EscapeKey::LEAVES) return FIELD_LEAVE;
          std::memcpy(buffer, entry_text.c_str(), entry_text.size() + 1);
          restart = true;
          break;
        case KEY_ENTER:
        case KEY_DOWN:
          return static_cast<std::int16_t>(text_length);
        case KEY_PGDN:
          if (page_down == PageDown::LISTS) return FIELD_LIST;
          break;
        case KEY_BACKSPACE:
          if (p > first) {
            // At the last column the character under the cursor goes as well as the one
            // before it, since typing there keeps overwriting that one cell.
            if (p == last) buffer[last - first] = ' ';
            --p;
            set_cursor(row, p);
            close_up(p, first, last, buffer);
          }
          break;
        case KEY_DEL:
          close_up(p, first, last, buffer);
          break;
        case KEY_LEFT:
          if (p > first) --p;
          break;
        case KEY_RIGHT:
          if (p - first < text_length) ++p;
          break;
        case KEY_INS:
          for (int i = last; i > p; --i) buffer[i - first] = buffer[i - first - 1];
          buffer[p - first] = ' ';
          set_cursor(row, p);
          screen_printf("%s", buffer + (p - first));
          ++p;
          break;
        case KEY_CLEAR_TO_END:
          if (form_keys.clear_to_end) clear_tail(p, row, first, last, buffer);
          break;
        default:
          if (is_printable(key)) {
            if (!typed && form_keys.first_character == FirstCharacter::CLEARS_TAIL) clear_tail(p, row, first, last, buffer);
            typed = true;
            buffer[p - first] = static_cast<char>(key);
            set_cursor(row, p);
            screen_putc(static_cast<char>(key));
            ++p;
          }
          break;
      }
    }
  }
}

std::int16_t number_field(int row, int column, int width, EscapeKey escape, bool* left_up) {
  // The field is blanked five cells wide, and the digit store is sized for no more.
  width = std::clamp(width, 1, NUMBER_FIELD_CELLS);
  const int start = column - 1;
  if (left_up) *left_up = false;
  flush_keys();
  std::array<char, NUMBER_FIELD_CELLS + 1> digits{};
  int digit_count = 0;

  const auto blank_field = [&] {
    set_cursor(row - 1, start);
    screen_printf("%*s", NUMBER_FIELD_CELLS, "");
    set_cursor(row - 1, start);
  };
  blank_field();
  set_cursor_shape(CURSOR_UNDERLINE_KIND, UNDERLINE_START, UNDERLINE_END);
  int p = start;

  for (;;) {
    if (p == start + width) --p;
    set_cursor(row - 1, p);
    const std::uint16_t key = get_key();
    switch (key) {
      case KEY_F1:
        return NUMBER_FIELD_HELP;
      case KEY_UP:
        if (left_up) *left_up = true;
        [[fallthrough]];
      case KEY_ENTER:
      case KEY_DOWN: {
        if (digit_count == 0) return NUMBER_FIELD_EMPTY;
        std::int32_t value = 0;
        for (int i = 0; i < digit_count; ++i) value = value * 10 + (digits[static_cast<std::size_t>(i)] - '0');
        // Kept to 16 bits like every count of the system: from 32768 up the number wraps,
        // and 65532 to 65535 read as the codes; the callers' range checks stand guard.
        return static_cast<std::int16_t>(value);
      }
      case KEY_END:
        return NUMBER_FIELD_END;
      case 'X':
      case 'x':
        return NUMBER_FIELD_ABANDON;
      case KEY_ESC:
        if (escape == EscapeKey::LEAVES) return FIELD_LEAVE;
        break;
      case KEY_BACKSPACE:
        // Clears the whole field, not one digit.
        p = start;
        blank_field();
        digit_count = 0;
        break;
      default:
        if (key >= '0' && key <= '9') {
          const int i = p - start;
          digits[static_cast<std::size_t>(i)] = static_cast<char>(key);
          digit_count = i + 1;
          set_cursor(row - 1, p);
          screen_putc(static_cast<char>(key));
          ++p;
        }
        break;
    }
  }
}

}  // namespace

std::int16_t edit_text_field(int row, int first, int last, char* buffer) {
  return text_field(row, first, last, buffer, EscapeKey::RESTORES, PageDown::IGNORED);
}

std::int16_t edit_form_text_field(int row, int first, int last, char* buffer, bool offers_list,
                                  FirstCharacter first_character) {
  return text_field(row, first, last, buffer, EscapeKey::LEAVES, offers_list ? PageDown::LISTS : PageDown::IGNORED,
                    FormKeys{true, first_character});
}

std::int16_t edit_number_field(int row, int column, int width, bool* left_up) {
  return number_field(row, column, width, EscapeKey::RESTORES, left_up);
}

std::int16_t edit_form_number_field(int row, int column, int width, bool* left_up) {
  return number_field(row, column, width, EscapeKey::LEAVES, left_up);
}

void set_text_field(char* buffer, int width, const std::string& text) {
  std::memset(buffer, 0, static_cast<std::size_t>(width) + 2);
  std::strncpy(buffer, text.c_str(), static_cast<std::size_t>(width));
}

}  // namespace korvan

