// The shared yes/no list and the accessors of field values.
#include "forms/form_model.h"

namespace vellip {

const char* const YesNoChoices[2] = {"No", "Yes"};

// Throws std::bad_variant_access when the field's value holds another alternative; a null pointer
// is not checked for.
std::int32_t& numberOf(const FormField& field) {
  return *std::get<std::int32_t*>(field.value);
}

std::int16_t& choiceOf(const FormField& field) {
  return *std::get<std::int16_t*>(field.value);
}

void say(char* buffer, std::string_view text) {
  // Longer text is cut to 81 characters, so the terminator lands at index 81 at most and the
  // buffer needs 82 bytes.
  std::size_t size = std::min<std::size_t>(text.size(), MessageBufferSize);
  text.copy(buffer, size);
  buffer[size] = '\0';
}

void sayHelp(char* buffer, std::string_view text) {
  std::size_t size = std::min<std::size_t>(text.size(), HelpBufferSize);
  text.copy(buffer, size);
  buffer[size] = '\0';
}

}  // namespace vellip
