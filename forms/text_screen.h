// The 80-by-25 text screen every screen of the program writes to: a grid of cells, each a Unicode
// character (or the second half of a wide one) with a text colour (0 to 15, 16 to 31 blinking)
// and a background (0 to 7), with one text position, the current colours and the cursor shape.
// The sheet view alone makes the grid larger, as large as the terminal. A backend shows the grid;
// the program and its tests only ever work on the grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellip {

constexpr int ScreenRows = 25;
constexpr int ScreenColumns = 80;
constexpr std::uint16_t HiddenCursorShape = 0x2020;
constexpr std::uint16_t NormalCursorShape = 0x0607;

// The DOS colours the screens are drawn in; a text colour 16 higher blinks.
constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6, White = 7,
              DarkGray = 8, BrightCyan = 11, BrightWhite = 15;
constexpr int BlinkingGreen = 18;

struct ScreenCell {
  char32_t character = U' ';
  std::uint8_t textColor = 7;
  std::uint8_t background = 0;
  bool wideTail = false;   // the second half of the wide character in the cell before
  char32_t mark = 0;       // a combining mark that has no one character with `character`
  bool underline = false;  // the terminal's own underline, bold and italic, for the sheet view
  bool bold = false;
  bool italic = false;
  bool operator==(const ScreenCell&) const = default;
};

// The size of the grid, or of the terminal.
struct ScreenSize {
  int rows = ScreenRows;
  int columns = ScreenColumns;
  bool operator==(const ScreenSize&) const = default;
};

class TextScreen;

// What shows the grid to the user and brings the user's keys and mouse buttons in. Input goes
// into the keyboard queue and mouse driver model of inputDevices(). The headless backend only
// records the bells and has no input at all.
class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  virtual void bell() = 0;
  // Looks at the terminal and moves what it has sent into the input devices. Called by every
  // readEvent: a caller that polls in a loop that does not wait (the print run) spaces out its
  // calls itself.
  virtual void pollInput() {}
  // Draws every cell afresh at the next showing, whatever the terminal is believed to show: for
  // after bytes that reached the terminal past the screen.
  virtual void repaintAll() {}
  // Shows the screen, then sleeps until input may have arrived. Never returns at once without
  // a reason, so that wait loops do not spin.
  virtual void waitForInput() = 0;
  // Whether the user's terminal reports mouse buttons.
  virtual bool hasMouse() { return false; }
  // How many rows and columns the terminal has; the sheet view uses them all.
  virtual ScreenSize terminalSize() { return {}; }
  // While the end is held (during a print run), a stop signal or the loss of the terminal does
  // not end the program at once: endPending answers true, and letting go of the hold throws
  // ProgramEnd.
  virtual void holdEnd(bool) {}
  virtual bool endPending() { return false; }
  // Around a shell escape: hands the user's terminal back in its normal mode, cleared, then takes
  // it again with the screen drawn anew. Text printed in between appears on the normal terminal.
  virtual void suspend() {}
  virtual void resume() {}
};

// Thrown out of a backend's wait or poll when the program is to end (a stop signal, the terminal
// gone) and the end is not held: the main loop takes it, so that everything on the way is
// unwound (the sheet view's thread joined), and ends the program with the status.
struct ProgramEnd {
  int status;
};

class HeadlessBackend : public ScreenBackend {
 public:
  void bell() override { ++bells; }
  // No input can ever come: a wait would last for ever.
  void waitForInput() override;
  int bells = 0;
};

class TextScreen {
 public:
  TextScreen() = default;

  void setTextPosition(int row, int column);
  int textRow() const { return row_; }
  int textColumn() const { return column_; }
  void setTextColor(int color) { textColor_ = static_cast<std::uint8_t>(color & 31); }
  void setBackgroundColor(int color) { background_ = static_cast<std::uint8_t>(color & 7); }
  int textColor() const { return textColor_; }
  int backgroundColor() const { return background_; }

  // Writes UTF-8 text from the text position in the current colours, a byte of no valid sequence
  // as its code page 437 character. A wide character takes two cells (one that would not fit in
  // the row moves on to the next, leaving a blank); a combining mark joins the cell before it.
  // After the last column the text goes on at the start of the next row. On the last row the
  // position stops after the last column and whatever would fall beyond the last cell is dropped.
  void writeText(std::string_view text);
  // Writes one cell as it stands, at any position of the grid (the sheet view's cells).
  void setCell(int row, int column, const ScreenCell& cell);
  // Every cell blank in the current background colour; the text position at row 1, column 1.
  void clear();
  // Makes the grid this size (at least 80 by 25), every cell blank, the position kept within it.
  void resize(ScreenSize size);
  ScreenSize size() const { return size_; }
  int rows() const { return size_.rows; }
  int columns() const { return size_.columns; }
  // Sets the cursor shape (start line in the high byte, end line in the low byte; 2020h hides
  // it) and answers the previous one.
  std::uint16_t setCursorShape(std::uint16_t shape);
  std::uint16_t cursorShape() const { return cursorShape_; }
  void bell();

  const ScreenCell& cell(int row, int column) const { return cells_[index(row, column)]; }
  // The characters of one row in UTF-8, every cell but the second halves of wide characters.
  std::string rowText(int row) const;
  // The characters of the cells from `column`, `count` of them at most (from 1).
  std::string rowText(int row, int column, int count) const;

  // The backend that shows this screen; the screen starts with a headless one.
  void setBackend(ScreenBackend* backend) { backend_ = backend ? backend : &headless_; }
  ScreenBackend& backend() const { return *backend_; }

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>((row - 1) * size_.columns + (column - 1));
  }
  void put(ScreenCell cell);
  void joinMark(char32_t mark);
  void advance();

  ScreenSize size_{};
  std::vector<ScreenCell> cells_ = std::vector<ScreenCell>(ScreenRows * ScreenColumns);
  int row_ = 1, column_ = 1;
  std::uint8_t textColor_ = 7, background_ = 0;
  std::uint16_t cursorShape_ = NormalCursorShape;
  HeadlessBackend headless_;
  ScreenBackend* backend_ = &headless_;
};

// The program's one screen.
TextScreen& textScreen();

}  // namespace vellip
