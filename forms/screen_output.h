// The screen operations every screen uses: text through the mouse pointer, the cursor shape, the
// bell, the prompt and message rows, the alert that waits, the function-key bar and frames.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "forms/form_model.h"
#include "forms/text_screen.h"

namespace vellip {

// Box styles: 1 single, 2 double, 12 single horizontal with double vertical, 21 the reverse;
// any other value draws with "+", "-" and "|".
using BoxStyle = std::int16_t;

constexpr int PromptRow = 23;
constexpr int MessageRow = 24;
constexpr int KeyBarRow = 25;

// Sets the text position and the colours of later writes.
void gotoPosition(int row, int column);
void setColors(int text, int background);

// Writes at the text position in the current colours, the mouse pointer hidden meanwhile.
void putText(std::string_view text);
// Writes at the row and column in the colours given, which stay the current ones.
void writeAt(int row, int column, std::string_view text, int color, int background = Black);
// Sets the cursor shape and answers the previous one; 2020h hides the cursor.
std::uint16_t setCursorShape(std::uint16_t shape);
void beep();
// "Hey! " and the text on row 24 with the bell, until a key or a click; then a blank row 24. The
// request to press a key follows a text that leaves room for it on the row.
void showAlert(std::string_view text);
// The text on row 24 (showMessage) or 23 (showPrompt), padded to 79 columns, the cursor after it.
void showMessage(std::string_view text);
void showPrompt(std::string_view text);
// Row 25 (or another row): the enabled keys with their labels, recording each drawn key's click
// area.
void drawKeyBar(KeyBar& bar, int row = KeyBarRow);
void drawBox(BoxStyle style, int top, int left, int bottom, int right);
// 1 when the text is empty or only blanks (a tab is not a blank).
std::int16_t isBlank(std::string_view text);

}  // namespace vellip
