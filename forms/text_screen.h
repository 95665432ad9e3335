// The 80-by-25 text screen every screen of the program writes to: a grid of cells, each a code
// page 437 character with a text colour (0 to 15, 16 to 31 blinking) and a background (0 to 7),
// with one text position, the current colours and the cursor shape. A backend shows the grid;
// the program and its tests only ever work on the grid.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellip {

constexpr int ScreenRows = 25;
constexpr int ScreenColumns = 80;
constexpr std::uint16_t HiddenCursorShape = 0x2020;
constexpr std::uint16_t NormalCursorShape = 0x0607;

// The DOS colours the screens are drawn in; a text colour 16 higher blinks.
constexpr int Black = 0, Cyan = 3, White = 7, DarkGray = 8, BrightCyan = 11, BrightWhite = 15;
constexpr int BlinkingGreen = 18;

struct ScreenCell {
  std::uint8_t character = ' ';
  std::uint8_t textColor = 7;
  std::uint8_t background = 0;
  bool operator==(const ScreenCell&) const = default;
};

class TextScreen;

// What shows the grid to the user and brings the user's keys and mouse buttons in. Input goes
// into the keyboard queue and mouse driver model of inputDevices(). The headless backend only
// records the bells and has no input at all.
class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  virtual void bell() = 0;
  // Moves what the terminal has sent into the input devices. Called by every readEvent, so it
  // must cost next to nothing when it has nothing to do.
  virtual void pollInput() {}
  // Makes the next pollInput really look, for callers that space out their polls themselves.
  virtual void lookNow() {}
  // Draws every cell afresh at the next showing, whatever the terminal is believed to show: for
  // after bytes that reached the terminal past the screen.
  virtual void repaintAll() {}
  // Shows the screen, then sleeps until input may have arrived. Never returns at once without
  // a reason, so that wait loops do not spin.
  virtual void waitForInput() = 0;
  // Whether the user's terminal reports mouse buttons.
  virtual bool hasMouse() { return false; }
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

  // Writes from the text position in the current colours; after column 80 the text goes on at
  // the start of the next row. On the last row the position stops after column 80 and whatever
  // would fall beyond the last cell is dropped.
  void writeText(std::string_view text);
  // Every cell blank in the current background colour; the text position at row 1, column 1.
  void clear();
  // Sets the cursor shape (start line in the high byte, end line in the low byte; 2020h hides
  // it) and answers the previous one.
  std::uint16_t setCursorShape(std::uint16_t shape);
  std::uint16_t cursorShape() const { return cursorShape_; }
  void bell();

  const ScreenCell& cell(int row, int column) const { return cells_[index(row, column)]; }
  // The characters of one row, all 80 of them.
  std::string rowText(int row) const;

  // The backend that shows this screen; the screen starts with a headless one.
  void setBackend(ScreenBackend* backend) { backend_ = backend ? backend : &headless_; }
  ScreenBackend& backend() const { return *backend_; }

 private:
  static int index(int row, int column) { return (row - 1) * ScreenColumns + (column - 1); }

  std::array<ScreenCell, ScreenRows * ScreenColumns> cells_{};
  int row_ = 1, column_ = 1;
  std::uint8_t textColor_ = 7, background_ = 0;
  std::uint16_t cursorShape_ = NormalCursorShape;
  HeadlessBackend headless_;
  ScreenBackend* backend_ = &headless_;
};

// The program's one screen.
TextScreen& textScreen();

}  // namespace vellip
