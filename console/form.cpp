/*
 * Builds form fields and runs the loop that edits them one at a time. run_form hands each field to
 * edit_number or edit_text, which call the form field editors and turn their negative codes into a
 * FieldExit. The form's edited hook may then replace that exit before the loop moves on, shows
 * help or a list, or asks finish where to go on. Text fields are edited in their caller's buffer,
 * while a number reaches its int only when it lies in range.
 */
#include "console/form.h"

#include <cstdint>
#include <utility>

#include "console/field_editors.h"
#include "console/form_screen.h"
#include "console/screen.h"
#include "console/screen_pieces.h"
#include "output/text_format.h"

namespace korvan {

namespace {

// The label ends in its colon two columns before the entry.
void draw_label(const FormField& field) {
  // The label is padded to end two columns before the entry, where the colon goes. For example,
  // label_column 2 and column 20 give a 16-wide label in columns 2 to 17 and the colon at 18.
  print_at(field.place.row, field.place.label_column,
           string_printf("%-*s:", field.place.column - 2 - field.place.label_column, field.label.c_str()));
}

// The entry as it stands: a text cut to its width, a number left-aligned in five cells.
void show_entry(const FormField& field) {
  if (field.kind != FieldKind::NUMBER) {
    print_at(field.place.row, field.place.column, printable(field.text, field.width));
    return;
  }
  set_cursor(field.place.row, field.place.column);
  // zero_blank shows 0 as five blanks, as the entry looks when it opens empty.
  if (field.zero_blank && *field.number == 0) {
    screen_printf("%-5s", "");
  } else {
    screen_printf("%-5d", *field.number);
  }
}

FieldExit edit_text(const FormField& field) {
  const FieldPlace& at = field.place;
  // The last column is first + width - 1, so width 10 at column 20 edits columns 20 to 29. Only
  // LIST fields let PgDn end with FIELD_LIST.
  const std::int16_t result =
      edit_form_text_field(at.row, at.column, at.column + field.width - 1, field.text, field.kind == FieldKind::LIST);
  hide_cursor();
  if (result == FIELD_LEAVE) return FieldExit::LEAVE;
  if (result == FIELD_LIST) return FieldExit::LIST;
  if (result == TEXT_FIELD_END) return FieldExit::FINISH;
  if (result == TEXT_FIELD_HELP) return FieldExit::HELP;
  return FieldExit::NEXT;
}

FieldExit edit_number(const FormField& field) {
  bool left_up = false;
  // The number editor counts rows and columns from 1, as fill_attribute does, while FieldPlace
  // holds the 0-based values print_at and set_cursor take; hence the + 1.
  const std::int16_t result =
      edit_form_number_field(field.place.row + 1, field.place.column + 1, field.width, &left_up);
  hide_cursor();
  // A number outside lowest..highest beeps and gives STAY, so the same field is edited again and
  // the stored value stays unchanged.
  if (result >= 0 && (result < field.lowest || result > field.highest)) {
    screen_putc('\a');
    return FieldExit::STAY;
  }
  // Negative results are exit codes, so only a non-negative one is stored.
  if (result >= 0) *field.number = result;
  // The entry opened empty: whatever the exit, it shows the value again.
  show_entry(field);
  if (result == FIELD_LEAVE || result == NUMBER_FIELD_ABANDON) return FieldExit::LEAVE;
  if (result == NUMBER_FIELD_HELP) return FieldExit::HELP;
  if (result == NUMBER_FIELD_END) return FieldExit::FINISH;
  // Enter, Down and an entry left empty (NUMBER_FIELD_EMPTY) all move on, unless the field was
  // left with Up.
  return left_up ? FieldExit::PREVIOUS : FieldExit::NEXT;
}

}  // namespace

FormField text_field(const std::string& label, FieldPlace place, int width, char* text) {
  FormField field;
  field.label = label;
  field.place = place;
  field.width = width;
  field.text = text;
  return field;
}

FormField list_field(const std::string& label, FieldPlace place, int width, char* text, std::function<void()> list) {
  FormField field = text_field(label, place, width, text);
  field.kind = FieldKind::LIST;
  field.list = std::move(list);
  return field;
}

FormField number_field(const std::string& label, FieldPlace place, int digits, int& number, int lowest, int highest) {
  FormField field;
  field.kind = FieldKind::NUMBER;
  field.label = label;
  field.place = place;
  field.width = digits;
  field.number = &number;
  field.lowest = lowest;
  field.highest = highest;
  return field;
}

FormEnd run_form(Form& form) {
  const int count = static_cast<int>(form.fields.size());
  int field = 0;
  for (;;) {
    const FormField& current = form.fields[static_cast<std::size_t>(field)];
    FieldExit exit = current.kind == FieldKind::NUMBER ? edit_number(current) : edit_text(current);
    // The hook sees every exit but LEAVE, so leaving can never be overridden.
    if (exit != FieldExit::LEAVE && form.edited) exit = form.edited(field, exit);
    switch (exit) {
      case FieldExit::NEXT:
        // Moves wrap around: with 4 fields, NEXT from field 3 goes to 0, and PREVIOUS from 0 goes
        // to (0 + 4 - 1) % 4 = 3.
        field = (field + 1) % count;
        break;
      case FieldExit::PREVIOUS:
        field = (field + count - 1) % count;
        break;
      case FieldExit::HELP:
        // After help or a list the loop edits the same field again.
        form.help();
        break;
      case FieldExit::LIST:
        current.list();
        break;
      case FieldExit::FINISH:
        // finish names the field to resume at, or FORM_CLOSES to end the form.
        field = form.finish(field);
        if (field == FORM_CLOSES) return FormEnd::CLOSED;
        break;
      case FieldExit::STAY:
        break;
      case FieldExit::LEAVE:
        return FormEnd::LEFT;
    }
  }
}

void draw_fields(const Form& form) {
  for (const FormField& field : form.fields) {
    draw_label(field);
    show_entry(field);
  }
}

}  // namespace korvan
