// The form editing loop: shows a form on the whole screen and lets the user move between its
// fields, edit them, ask for help and use the function keys until F2 quits or F10 accepts.
#pragma once

#include <cstdint>

#include "forms/form_model.h"

namespace vellip {

// Runs the form; answers FormQuit or FormAccepted. On return every field is drawn without
// highlight.
std::int16_t runForm(FormField* fields, std::int16_t count, KeyBar& keys, ScreenRoutine screen);
// Called from a function key's action: once the action returns, the running form goes on as if
// F10 had been pressed (the final check, then FormAccepted).
void acceptForm();
// Computes the fields' derived members, draws every field without highlight, then the key bar.
void drawForm(FormField* fields, std::int16_t count, KeyBar& keys);
// Draws one field (highlight 1: as the current field); field routines call it with highlight 0
// after changing another field.
void drawField(FormField& field, std::int16_t highlight);

}  // namespace vellip
