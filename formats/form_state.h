// The form state file "forms.json": the last entries of each companion form in this folder, so
// that a form opens with what was typed into it (or into a form before it) last time. It is a
// convenience only: a missing or damaged file is taken as empty, and a file that cannot be
// written leaves the form as it was.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

inline constexpr const char* FORM_STATE_FILE_NAME = "forms.json";

// One form's entries by their names, each as typed. Every form that reads a survey keeps its
// name as "survey" and its respondent column as "respondent", for the forms after it to offer.
inline constexpr const char* SURVEY_ENTRY = "survey";
inline constexpr const char* RESPONDENT_ENTRY = "respondent";
using FormEntries = std::map<std::string, std::string>;
// Every form's entries, by the form's name ("clusprep", "clusprof", "merge").
using FormState = std::map<std::string, FormEntries>;

// The file's text, and back; parse_form_state throws FormStateError for text that is not such a
// file (not JSON, another format or version, an entry that is not text, too long).
std::string form_state_text(const FormState& state);
FormState parse_form_state(std::string_view text);

struct FormStateError {
  std::string reason;
};

// The form's last entries in the current folder; none where the file is missing or damaged.
FormEntries remembered_entries(const std::string& form);
// Keeps the form's entries in the current folder's file, in place of its earlier ones (the other
// forms' kept as they were; a damaged file is started afresh). The file is replaced whole, never
// half written. False when it could not be written.
bool remember_entries(const std::string& form, const FormEntries& entries);

// The survey and respondent column of the first of `forms` whose last entries name a survey file
// that is still there; none when no form does.
FormEntries remembered_survey(const std::vector<std::string>& forms);

// A list of names (a variable selection) as one entry, a name a line, and back.
std::string joined_names(const std::vector<std::string>& names);
std::vector<std::string> split_names(const std::string& entry);

}  // namespace korvan
