// The text screen grid and its operations.
#include "forms/text_screen.h"

#include <algorithm>
#include <stdexcept>

#include "text/cp437.h"
#include "text/utf8.h"

namespace vellip {

void HeadlessBackend::waitForInput() {
  throw std::logic_error("waiting for input on a screen that has no input");
}

// A position off the grid moves to the nearest cell, so column 90 becomes 80 on the normal screen.
void TextScreen::setTextPosition(int row, int column) {
  row_ = std::clamp(row, 1, size_.rows);
  column_ = std::clamp(column, 1, size_.columns);
}

// On the last row the column may go one past the edge, to 81 of 80. writeText takes that as a full
// screen and must check it before calling put, which would index outside the row.
void TextScreen::advance() {
  if (++column_ > size_.columns && row_ < size_.rows) {
    ++row_;
    column_ = 1;
  }
}

// One cell at the text position. Half a wide character cannot show: the other half of one that
// this cell cuts becomes a blank.
void TextScreen::put(ScreenCell cell) {
  const std::size_t at = index(row_, column_);
  if (cells_[at].wideTail && column_ > 1)
    cells_[at - 1] = {U' ', cells_[at - 1].textColor, cells_[at - 1].background};
  // Clearing the old second half also protects writeText: when it then puts the new second half
  // there, the first half just written is not mistaken for a cut one. The column test keeps the
  // neighbour on the same row.
  if (column_ < size_.columns && cells_[at + 1].wideTail) {
    cells_[at + 1] = {U' ', cells_[at + 1].textColor, cells_[at + 1].background};
  }
  cells_[at] = cell;
}

// A combining mark goes with the character written last, in the cell before the position.
void TextScreen::joinMark(char32_t mark) {
  int row = row_, column = column_ - 1;
  // At column 1 the previous cell is the last one of the row above; at the top left corner there
  // is none, and the mark is dropped.
  if (column < 1) {
    if (row == 1) return;
    --row, column = size_.columns;
  }
  if (cells_[index(row, column)].wideTail && column > 1) --column;
  ScreenCell& cell = cells_[index(row, column)];
  // A cell holds one separate mark at most; once it is set, further marks are dropped.
  if (char32_t joined = combine(cell.character, mark); joined != 0 && cell.mark == 0) {
    cell.character = joined;
  } else if (cell.mark == 0) {
    cell.mark = mark;
  }
}

void TextScreen::writeText(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    Utf8Char c = static_cast<unsigned char>(text[at]) < 0x80 ? Utf8Char{0, 0} : decodeUtf8(text.substr(at));
    char32_t character = c.code;
    if (c.length == 0) {  // ASCII, or a byte of no valid sequence
      character = cp437ToUnicode(static_cast<std::uint8_t>(text[at]));
      c.length = 1;
    }
    at += static_cast<std::size_t>(c.length);
    // The code stays 0 for ASCII, which therefore takes one cell without asking charWidth. Even a
    // line feed is written as a character and does not move to a new row.
    const int width = c.code == 0 ? 1 : charWidth(character);
    if (width == 0) {
      if (isCombiningMark(character)) joinMark(character);
      continue;
    }
    // Comes after the marks, so that one can still join the last cell of a full screen.
    if (column_ > size_.columns) return;  // past the last cell of the screen
    if (width == 2 && column_ == size_.columns) {
      put({U' ', textColor_, background_});
      if (row_ == size_.rows) return void(++column_);
      advance();
    }
    put({character, textColor_, background_});
    advance();
    if (width == 2) {
      put({U' ', textColor_, background_, true});
      advance();
    }
  }
}

// Unlike put, this does not mend a wide character it cuts, so the caller must supply both halves.
void TextScreen::setCell(int row, int column, const ScreenCell& cell) {
  if (row < 1 || row > size_.rows || column < 1 || column > size_.columns) return;
  cells_[index(row, column)] = cell;
}

void TextScreen::clear() {
  std::fill(cells_.begin(), cells_.end(), ScreenCell{U' ', textColor_, background_});
  row_ = column_ = 1;
}

void TextScreen::resize(ScreenSize size) {
  size_ = {std::max(size.rows, ScreenRows), std::max(size.columns, ScreenColumns)};
  cells_.assign(static_cast<std::size_t>(size_.rows * size_.columns), ScreenCell{});
  // Needs the new size_ to clamp against; it also brings back a column that stood one past the
  // edge.
  setTextPosition(row_, column_);
}

std::uint16_t TextScreen::setCursorShape(std::uint16_t shape) {
  std::uint16_t previous = cursorShape_;
  cursorShape_ = shape;
  return previous;
}

void TextScreen::bell() {
  backend_->bell();
}

std::string TextScreen::rowText(int row, int column, int count) const {
  std::string text;
  // The count is in cells, so a wide character uses up two of it.
  for (int c = column; c < column + count && c <= size_.columns; ++c) {
    const ScreenCell& shown = cell(row, c);
    if (shown.wideTail) continue;
    appendUtf8(text, shown.character);
    if (shown.mark != 0) appendUtf8(text, shown.mark);
  }
  return text;
}

std::string TextScreen::rowText(int row) const {
  return rowText(row, 1, size_.columns);
}

TextScreen& textScreen() {
  static TextScreen screen;
  return screen;
}

}  // namespace vellip
