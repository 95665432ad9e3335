// The shared yes/no list and the accessors of field values.
#include "forms/form_model.h"

#include "text/utf8.h"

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

namespace {

// A UTF-8 text is cut between characters, never inside one.
void write(char* buffer, std::string_view text, std::size_t room) {
  std::string_view kept = cutToBytes(text, room);
  kept.copy(buffer, kept.size());
  buffer[kept.size()] = '\0';
}

}  // namespace

void say(char* buffer, std::string_view text) {
  write(buffer, text, MessageBufferSize);
}

void sayHelp(char* buffer, std::string_view text) {
  write(buffer, text, HelpBufferSize);
}

}  // namespace vellip
