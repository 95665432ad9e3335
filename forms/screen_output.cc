// Screen operations over the text screen grid.
#include "forms/screen_output.h"

#include <array>
#include <string>

#include "forms/input_events.h"
#include "forms/text_screen.h"
#include "text/utf8.h"

namespace vellip {

namespace {

// One short of the screen's 80 columns: 79 characters from column 1 leave the position on column
// 80, while an 80th on row 23 would carry it on to row 24.
constexpr int LineWidth = 79;

void showLine(int row, std::string_view text) {
  std::string line = padToWidth(text, LineWidth);
  gotoPosition(row, 1);
  putText(line);
  gotoPosition(row, textWidth(cutToWidth(text, LineWidth)) + 1);
}

struct BoxPieces {
  BoxStyle style;
  const char *topLeft, *topRight, *bottomLeft, *bottomRight, *horizontal, *vertical;
};

constexpr std::array<BoxPieces, 5> BoxStyles{{
    {1, "┌", "┐", "└", "┘", "─", "│"},
    {2, "╔", "╗", "╚", "╝", "═", "║"},
    {12, "╓", "╖", "╙", "╜", "─", "║"},
    {21, "╒", "╕", "╘", "╛", "═", "│"},
    {0, "+", "+", "+", "+", "-", "|"},  // any other style
}};

const BoxPieces& boxPieces(BoxStyle style) {
  for (const BoxPieces& pieces : BoxStyles) {
    if (pieces.style == style) return pieces;
  }
  // An unlisted style such as 7 ends up here, so the plain character entry must stay last in the
  // table.
  return BoxStyles.back();
}

std::string boxLine(const char* first, const char* middle, const char* last, int inner) {
  std::string line = first;
  for (int i = 0; i < inner; ++i) line += middle;
  return line + last;
}

}  // namespace

void gotoPosition(int row, int column) {
  textScreen().setTextPosition(row, column);
}

void setColors(int text, int background) {
  textScreen().setTextColor(text);
  textScreen().setBackgroundColor(background);
}

void putText(std::string_view text) {
  // Hides nest, so a pointer the caller has already hidden stays hidden after the show below.
  mouseHide();
  textScreen().writeText(text);
  mouseShow();
}

void writeAt(int row, int column, std::string_view text, int color, int background) {
  setColors(color, background);
  gotoPosition(row, column);
  putText(text);
}

std::uint16_t setCursorShape(std::uint16_t shape) {
  return textScreen().setCursorShape(shape);
}

void beep() {
  textScreen().bell();
}

void showAlert(std::string_view text) {
  gotoPosition(MessageRow, 1);
  putText(std::string(LineWidth, ' '));
  gotoPosition(MessageRow, 1);
  beep();
  setColors(BlinkingGreen, Black);
  constexpr std::string_view Hey = "Hey! ", PressAKey = "  Press a key to continue.";
  putText(Hey);
  setColors(White, Black);
  putText(text);
  setColors(BlinkingGreen, Black);
  // A text that leaves no room for the request still waits for the key, and keeps off the key bar.
  if (Hey.size() + textWidth(text) + PressAKey.size() <= ScreenColumns) putText(PressAKey);
  MouseState mouse;
  for (;;) {
    InputEvent event = readEvent(mouse);
    if (event != 0 && event <= 256) break;
    // A program about to end (its terminal gone, a stop signal) has nobody left to press the key.
    if (textScreen().backend().endPending()) break;
    if (event == 0) waitForInput();
  }
  setColors(White, Black);
  gotoPosition(MessageRow, 1);
  putText(std::string(LineWidth, ' '));
}

void showMessage(std::string_view text) {
  showLine(MessageRow, text);
}

void showPrompt(std::string_view text) {
  showLine(PromptRow, text);
}

void drawKeyBar(KeyBar& bar, int row) {
  gotoPosition(row, 1);
  putText(std::string(LineWidth, ' '));
  gotoPosition(row, 1);
  for (std::size_t k = 0; k < bar.size(); ++k) {
    FunctionKey& key = bar[k];
    if (!key.enabled) continue;
    TextScreen& screen = textScreen();
    key.areaRow = static_cast<std::int16_t>(screen.textRow());
    key.areaFirst = static_cast<std::int16_t>(screen.textColumn());
    setColors(Black, White);
    putText("F" + std::to_string(k + 1));
    setColors(White, Black);
    putText(" ");
    putText(key.label);
    key.areaLast = static_cast<std::int16_t>(screen.textColumn() - 1);
    putText(" ");
  }
}

void drawBox(BoxStyle style, int top, int left, int bottom, int right) {
  const BoxPieces& p = boxPieces(style);
  gotoPosition(top, left);
  putText(boxLine(p.topLeft, p.horizontal, p.topRight, right - left - 1));
  const std::string vertical = p.vertical;
  for (int row = top + 1; row < bottom; ++row) {
    gotoPosition(row, left);
    putText(vertical);
    gotoPosition(row, right);
    putText(vertical);
  }
  gotoPosition(bottom, left);
  putText(boxLine(p.bottomLeft, p.horizontal, p.bottomRight, right - left - 1));
}

std::int16_t isBlank(std::string_view text) {
  for (char c : text) {
    // A NUL ends the text, so whatever follows it in a fixed-size field does not count.
    if (c == '\0') return 1;
    if (c != ' ') return 0;
  }
  return 1;
}

}  // namespace vellip
