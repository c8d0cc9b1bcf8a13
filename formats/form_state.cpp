/*
 * Keeps each companion form's last entries in one JSON object (format name, version and a map from
 * form name to its text entries), and turns that object into text and back. Each of
 * remembered_entries, remembered_survey and remember_entries rereads the file on every call, so
 * nothing is cached between calls. A missing, oversized or unparsable file reads as an empty
 * state. remember_entries reads the whole state, swaps in one form's entries and writes the whole
 * file again through replace_file_contents.
 */
#include "formats/form_state.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "output/file_replacement.h"

namespace korvan {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* FORMAT_NAME = "korvan form state";
// Read back only when the number matches exactly, so a file of any other version counts as damaged
// and reads as empty.
constexpr int FORM_STATE_VERSION = 1;
// Entries are lines of a form: a file much larger than every form's entries is no state file.
constexpr std::size_t LONGEST_STATE = 1 << 20;

}  // namespace

std::string form_state_text(const FormState& state) {
  Json forms = Json::object();
  for (const auto& [form, entries] : state) {
    Json fields = Json::object();
    for (const auto& [name, value] : entries) fields[name] = value;
    forms[form] = fields;
  }
  const Json json{{"format", FORMAT_NAME}, {"version", FORM_STATE_VERSION}, {"forms", forms}};
  // Indents by one space and leaves non-ASCII text as it is; invalid UTF-8 in an entry is replaced
  // by the replacement character instead of throwing.
  return json.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

FormState parse_form_state(std::string_view text) {
  if (text.size() > LONGEST_STATE) throw FormStateError{"it is too long for a form state file"};
  // With exceptions off, bad JSON gives a discarded value, which becomes the FormStateError below
  // instead of a parse exception.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw FormStateError{"it is not JSON"};
  const auto format = json.find("format");
  if (format == json.end() || !format->is_string() || format->get<std::string>() != FORMAT_NAME) {
    throw FormStateError{"it is not a form state file"};
  }
  const auto version = json.find("version");
  // A version written as 1.0 is a float, not an integer, so it is rejected.
  if (version == json.end() || !version->is_number_integer() || version->get<long long>() != FORM_STATE_VERSION) {
    throw FormStateError{"it is not of version 1"};
  }
  const auto forms = json.find("forms");
  if (forms == json.end() || !forms->is_object()) throw FormStateError{"it has no forms"};
  FormState state;
  for (const auto& [form, fields] : forms->items()) {
    if (!fields.is_object()) throw FormStateError{"the entries of " + form + " are not a set of entries"};
    // Created before its fields are read, so a form stored with no entries still appears in the
    // state, as an empty map.
    FormEntries& entries = state[form];
    for (const auto& [name, value] : fields.items()) {
      if (!value.is_string()) throw FormStateError{"the entry " + name + " of " + form + " is not text"};
      entries[name] = value.get<std::string>();
    }
  }
  return state;
}

namespace {

FormState read_form_state() {
  std::ifstream in(FORM_STATE_FILE_NAME, std::ios::binary);
  if (!in) return {};
  // Reads at most one byte past the limit: a 2 MB file gives 1048577 bytes, which parse_form_state
  // rejects as too long, without reading the rest.
  std::string text(LONGEST_STATE + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  try {
    return parse_form_state(text);
  } catch (const FormStateError&) {
    return {};  // a damaged file: the forms start empty, and the next save writes a sound one
  }
}

}  // namespace

FormEntries remembered_entries(const std::string& form) {
  const FormState state = read_form_state();
  const auto found = state.find(form);
  return found == state.end() ? FormEntries{} : found->second;
}

FormEntries remembered_survey(const std::vector<std::string>& forms) {
  const FormState state = read_form_state();
  for (const std::string& form : forms) {
    const auto found = state.find(form);
    if (found == state.end()) continue;
    const auto survey = found->second.find(SURVEY_ENTRY);
    std::error_code error;
    // The error_code overload makes an unreadable path count as not a file instead of throwing;
    // such a form is skipped and the next one is tried.
    if (survey == found->second.end() || !std::filesystem::is_regular_file(survey->second, error)) continue;
    FormEntries entries{{SURVEY_ENTRY, survey->second}};
    const auto respondent = found->second.find(RESPONDENT_ENTRY);
    if (respondent != found->second.end()) entries.emplace(RESPONDENT_ENTRY, respondent->second);
    return entries;
  }
  return {};
}

std::string joined_names(const std::vector<std::string>& names) {
  std::string entry;
  for (std::size_t i = 0; i < names.size(); ++i) entry += (i == 0 ? "" : "\n") + names[i];
  return entry;
}

// The inverse of joined_names: "a\nb" gives {"a", "b"}, and "a\n" gives {"a", ""}.
std::vector<std::string> split_names(const std::string& entry) {
  std::vector<std::string> names;
  if (entry.empty()) return names;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = entry.find('\n', pos);
    names.push_back(entry.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) return names;
    pos = end + 1;
  }
}

bool remember_entries(const std::string& form, const FormEntries& entries) {
  FormState state = read_form_state();
  // Unchanged entries leave the file untouched and still count as success.
  if (state[form] == entries) return true;
  state[form] = entries;
  return replace_file_contents(FORM_STATE_FILE_NAME, form_state_text(state));
}

}  // namespace korvan
