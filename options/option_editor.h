// The option editor: the second screen, reached with F6 on the print settings form, on which the
// user edits the ten printing options one at a time, steps between them, copies one over another,
// and either keeps the changes (saving the options block of the configuration file) or abandons
// every change made since the editor opened.
#pragma once

#include <cstdint>

#include "forms/form_model.h"

namespace vellip {

constexpr std::int16_t OptionFieldCount = 13;
constexpr int SetupLineCount = 3;
constexpr int SetupLineLength = 42;

extern FormField OptionForm[OptionFieldCount];
extern KeyBar OptionKeys;
// The option's setup codes split into the three lines the form edits.
extern char setupLines[SetupLineCount][SetupLineLength + 1];

// What the editor's screen stands on: the print settings screen, which the form the editor is
// opened from draws. The program sets it at start-up; unset, the editor's screen stands alone.
extern ScreenRoutine optionBackdrop;

// F6 on the print settings form: runs the whole editor.
void editOptions();
// The screen routine: the backdrop, the option number and the note on codes.
void drawOptionScreen();
// Points the form at the current option and splits its setup codes into setupLines.
void bindOptionForm();
// The key actions: step to the next or previous option after the final check, copy another
// option over this one.
void nextOption();
void previousOption();
void copyOption();

// Removes the blanks at the start and at the end of the text, in place.
void trimBlanks(char* text);

}  // namespace vellip
