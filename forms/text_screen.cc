// The text screen grid and its operations.
#include "forms/text_screen.h"

#include <algorithm>
#include <stdexcept>

namespace vellip {

void HeadlessBackend::waitForInput() {
  throw std::logic_error("waiting for input on a screen that has no input");
}

void TextScreen::setTextPosition(int row, int column) {
  row_ = std::clamp(row, 1, ScreenRows);
  column_ = std::clamp(column, 1, ScreenColumns);
}

void TextScreen::writeText(std::string_view text) {
  for (char c : text) {
    if (column_ > ScreenColumns) return;  // past the last cell of the screen
    cells_[index(row_, column_)] = {static_cast<std::uint8_t>(c), textColor_, background_};
    if (++column_ > ScreenColumns && row_ < ScreenRows) {
      ++row_;
      column_ = 1;
    }
  }
}

void TextScreen::clear() {
  cells_.fill({' ', textColor_, background_});
  row_ = column_ = 1;
}

std::uint16_t TextScreen::setCursorShape(std::uint16_t shape) {
  std::uint16_t previous = cursorShape_;
  cursorShape_ = shape;
  return previous;
}

void TextScreen::bell() {
  backend_->bell();
}

std::string TextScreen::rowText(int row) const {
  std::string text(ScreenColumns, ' ');
  for (int c = 1; c <= ScreenColumns; ++c) text[c - 1] = static_cast<char>(cell(row, c).character);
  return text;
}

TextScreen& textScreen() {
  static TextScreen screen;
  return screen;
}

}  // namespace vellip
