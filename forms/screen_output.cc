// Screen operations over the text screen grid.
#include "forms/screen_output.h"

#include <array>
#include <string>

#include "forms/input_events.h"
#include "forms/text_screen.h"

namespace vellip {

namespace {

constexpr int LineWidth = 79;

// Text padded with blanks to at least the given width (a longer text is kept whole).
std::string padded(std::string_view text, std::size_t width) {
  std::string line(text);
  if (line.size() < width) line.append(width - line.size(), ' ');
  return line;
}

void showLine(int row, std::string_view text) {
  std::string line = padded(text.substr(0, LineWidth), LineWidth);
  gotoPosition(row, 1);
  putText(line);
  gotoPosition(row, static_cast<int>(std::min<std::size_t>(text.size(), LineWidth)) + 1);
}

struct BoxPieces {
  BoxStyle style;
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

constexpr std::array<BoxPieces, 5> BoxStyles{{
    {1, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
    {2, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
    {12, 0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
    {21, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
    {0, '+', '+', '+', '+', '-', '|'},  // any other style
}};

const BoxPieces& boxPieces(BoxStyle style) {
  for (const BoxPieces& pieces : BoxStyles) {
    if (pieces.style == style) return pieces;
  }
  return BoxStyles.back();
}

std::string boxLine(std::uint8_t first, std::uint8_t middle, std::uint8_t last, int inner) {
  std::string line(1, static_cast<char>(first));
  line.append(static_cast<std::size_t>(std::max(inner, 0)), static_cast<char>(middle));
  line += static_cast<char>(last);
  return line;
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
  putText("Hey! ");
  setColors(White, Black);
  putText(text);
  setColors(BlinkingGreen, Black);
  putText("  Press a key to continue.");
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

void drawKeyBar(KeyBar& bar) {
  gotoPosition(KeyBarRow, 1);
  putText(std::string(LineWidth, ' '));
  gotoPosition(KeyBarRow, 1);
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
  const std::string vertical(1, static_cast<char>(p.vertical));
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
    if (c == '\0') return 1;
    if (c != ' ') return 0;
  }
  return 1;
}

}  // namespace vellip
