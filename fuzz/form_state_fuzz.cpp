// The form state file "forms.json" through parse_form_state: any text is read or refused with a
// FormStateError, never anything worse; an accepted file's text form_state_text reads back to the
// same state and the same text.
#include "formats/form_state.h"
#include "fuzz/fuzz_support.h"

using namespace korvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FormState state;
  try {
    state = parse_form_state(fuzz::as_string(data, size));
  } catch (const FormStateError&) {
    return 0;
  }
  const std::string text = form_state_text(state);
  FormState again;
  try {
    again = parse_form_state(text);
  } catch (const FormStateError&) {
    FUZZ_CHECK(false);
  }
  FUZZ_CHECK(form_state_text(again) == text);
  return 0;
}
