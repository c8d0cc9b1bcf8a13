// The companions' forms: a screen of fields described as a table, and the one loop that edits
// them. ENTER or DOWN goes to the next field, UP in a number field to the one before (the last
// field and the first meet), PGDN in a list field shows its list, F1 the form's help, END
// finishes the form, and ESC (or X in a number field) leaves it, also while an entry is typed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korvan {

enum class FieldKind {
  TEXT,    // a text edited in place
  LIST,    // a text whose PGDN shows a list to choose from
  NUMBER,  // a small whole number typed into an entry that opens empty; ENTER on it empty keeps the value
};

// How the user left a field, which the form's loop then carries out. STAY edits the field again.
enum class FieldExit { NEXT, PREVIOUS, FINISH, HELP, STAY, LEAVE, LIST };

// Where a field stands: its row, the first column of its label and the entry's first cell. The
// label's colon stands two columns before the entry.
struct FieldPlace {
  int row = 0;
  int label_column = 0;
  int column = 0;
};

struct FormField {
  FieldKind kind = FieldKind::TEXT;
  std::string label;
  FieldPlace place;
  int width = 0;          // characters of a text, digits of a number
  char* text = nullptr;   // TEXT and LIST: a buffer of width + 2 bytes
  int* number = nullptr;  // NUMBER
  int lowest = 0;         // NUMBER: a number typed outside lowest..highest beeps and is not taken
  int highest = 0;
  bool zero_blank = false;     // NUMBER: 0 shows as an empty entry
  std::function<void()> list;  // LIST: what PGDN shows
};

FormField text_field(const std::string& label, FieldPlace place, int width, char* text);
FormField list_field(const std::string& label, FieldPlace place, int width, char* text, std::function<void()> list);
FormField number_field(const std::string& label, FieldPlace place, int digits, int& number, int lowest, int highest);

// The field the form goes on with after END, or this to close the form.
constexpr int FORM_CLOSES = -1;

struct Form {
  std::vector<FormField> fields;
  std::function<void()> help;  // F1 in any field
  // END (or an exit that `edited` turned into FINISH), given the field it came from: the field to
  // go on with, or FORM_CLOSES.
  std::function<int(int field)> finish;
  // Called after every edit that did not leave the form, before the loop carries out the exit:
  // returns the exit to carry out (STAY for none). Without it, every exit is carried out as it is.
  std::function<FieldExit(int field, FieldExit exit)> edited;
};

enum class FormEnd { CLOSED, LEFT };

// Edits the form's fields from the first on until `finish` closes the form or the user leaves it.
FormEnd run_form(Form& form);

// Every field's label and its entry as it stands: a text cut to its width, a number left-aligned
// in five cells.
void draw_fields(const Form& form);

}  // namespace korvan
