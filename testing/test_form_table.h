// A small form of every field kind, for the tests of the form engine only: a name, a count, a
// colour and a yes/no question, with F3 raising an alert and F4 a shell escape.
#pragma once

#include "forms/form_model.h"
#include "text/utf8.h"

namespace vellip::testform {

constexpr int FieldCount = 4;
extern FormField fields[FieldCount];
extern KeyBar keys;
extern char name[20 * Utf8MostBytes + 1];  // 20 cells of characters
extern char countText[6];
extern std::int32_t count;
extern std::int16_t colour;
extern std::int16_t sure;

void drawPage();
// Puts the values back to their start.
void reset();

}  // namespace vellip::testform
