// The description of a form: its fields, its function-key bar and the routines its owner supplies.
// Tables of these records are program-wide static data; the form engine and the owners read and
// change them in place while forms run.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

namespace vellip {

enum FieldKind : std::int16_t { TextField = 0, NumberField = 1, ChoiceField = 2, YesNoField = 3 };

enum FieldReason : std::int16_t { Help = 0, AfterEvent = 1, Leave = 2, Draw = 3, FinalCheck = 4 };

enum FormResult : std::int16_t { FormAccepted = 0, FormQuit = 1 };

// Room of the buffers passed to field routines, terminator not counted.
constexpr int MessageBufferSize = 81;
constexpr int HelpBufferSize = 241;

// Answers all five reasons; writes a complaint or help into the buffer, or leaves it empty.
using FieldRoutine = void (*)(std::int16_t reason, char* buffer);
// Draws the static parts of a page on a freshly cleared screen.
using ScreenRoutine = void (*)();
// What F3 to F9 run.
using KeyAction = void (*)();

// What `value` refers to: nothing (text fields), the number of a number field, or the choice
// index of a choice or yes/no field.
using FieldValue = std::variant<std::monostate, std::int32_t*, std::int16_t*>;

struct FormField {
  const char* label = "";
  std::int16_t kind = TextField;
  // The edit buffer of a text or number field: UTF-8 characters that take at most `width` cells
  // and `room` bytes, and a terminator. For choice and yes/no fields the engine points it at the
  // current choice and never writes through it.
  char* text = nullptr;
  FieldValue value{};
  FieldRoutine routine = nullptr;
  std::int16_t visible = 1;
  std::int16_t row = 0;
  std::int16_t column = 0;
  std::int16_t width = 0;
  std::int16_t lastChoice = 0;
  const char* const* choices = nullptr;
  std::int16_t valueColumn = 0;  // computed: column + length of label
  // The text is kept in code page 437 (the option texts that VELLIP.CFG stores): it shows as its
  // characters, and only the characters code page 437 has can be typed.
  std::int16_t codePage437 = 0;
  // The bytes the edit buffer holds before its terminator; 0 for `width` (one byte a character,
  // so that a field whose buffer has no more room never overflows it).
  std::int16_t room = 0;
};

struct FunctionKey {
  char label[22] = {};
  std::int16_t enabled = 0;
  std::int16_t redraw = 0;
  KeyAction action = nullptr;
  std::int16_t areaRow = 0;  // the click area, written when the bar is drawn
  std::int16_t areaFirst = 0;
  std::int16_t areaLast = 0;
};

using KeyBar = std::array<FunctionKey, 10>;

// "No" (0) and "Yes" (1): every yes/no field is drawn and stepped over this list.
extern const char* const YesNoChoices[2];

// Field routines answer through these: a message or a help text into the buffer the engine
// passed, cut to the buffer's room.
void say(char* buffer, std::string_view text);
void sayHelp(char* buffer, std::string_view text);

// The number behind a number field, the index behind a choice or yes/no field.
std::int32_t& numberOf(const FormField& field);
std::int16_t& choiceOf(const FormField& field);

// The routine of a field that only has help: it answers Help with the text, every other reason
// with nothing.
template <const char* HelpText>
void helpOnly(std::int16_t reason, char* buffer) {
  if (reason == Help) sayHelp(buffer, HelpText);
}

}  // namespace vellip
