// Polled keyboard and mouse input. The keyboard queue holds the characters the keyboard has
// delivered, an extended key as 0 followed by its scan code; the mouse driver model keeps, per
// button, the presses and releases counted since they were last asked for and where the last one
// happened, and the pointer's show/hide level. A backend fills both; readEvent reads them in the
// order releases, keys, presses.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

namespace vellip {

using InputEvent = std::int16_t;

constexpr InputEvent MouseLeftClick = -300;
constexpr InputEvent MouseRightClick = -301;
constexpr InputEvent MouseBothClick = -302;
constexpr InputEvent MouseLeftPress = 300;
constexpr InputEvent MouseRightPress = 301;
constexpr InputEvent MouseBothPress = 302;

// Event codes the editing loop and its callers name.
namespace keys {
constexpr InputEvent Backspace = 8, Tab = 9, Enter = 13, CtrlY = 25, Escape = 27;
constexpr InputEvent ShiftTab = -15, F1 = -59, F2 = -60, F3 = -61, F4 = -62, F5 = -63, F6 = -64, F9 = -67,
                     F10 = -68;
constexpr InputEvent Home = -71, Up = -72, PageUp = -73, Left = -75, Right = -77, End = -79;
constexpr InputEvent Down = -80, PageDown = -81, Ins = -82, Del = -83;
}  // namespace keys

struct MouseState {
  std::int16_t row = 0;
  std::int16_t column = 0;
  std::int16_t leftReleases = 0;
  std::int16_t rightReleases = 0;
  std::int16_t leftPresses = 0;
  std::int16_t rightPresses = 0;
};

enum MouseButton { LeftButton = 0, RightButton = 1 };

// The mouse driver: counters read and reset by each information call, positions in driver
// coordinates (eight units per cell), and the pointer's nesting level (0 visible, below hidden).
class MouseDriver {
 public:
  struct Info {
    int count = 0;
    int x = 0, y = 0;  // of the last counted event
  };
  // Reset: counters cleared, pointer hidden. Answers whether a mouse is there.
  bool reset(bool present);
  void showPointer();
  void hidePointer();
  bool pointerVisible() const { return pointerLevel_ == 0; }
  int pointerLevel() const { return pointerLevel_; }
  // A press or release seen at the cell (row, column), counted from 1.
  void press(MouseButton button, int row, int column);
  void release(MouseButton button, int row, int column);
  Info pressInfo(MouseButton button);
  Info releaseInfo(MouseButton button);

 private:
  static Info take(Info& info);
  std::array<Info, 2> presses_{}, releases_{};
  int pointerLevel_ = -1;
};

struct InputDevices {
  std::deque<std::uint8_t> keyboard;
  MouseDriver mouse;
};

// The program's keyboard and mouse.
InputDevices& inputDevices();

// 1 while the last mouseInit found a mouse.
extern std::int16_t mousePresent;

// Polls once and never waits: a mouse release, else a key, else a mouse press, else 0.
InputEvent readEvent(MouseState& mouse);
// The character whose first byte readEvent answered, in UTF-8: the keyboard delivers the bytes of
// a character together, so the rest are waiting. Empty when they do not make a character.
std::string characterFrom(InputEvent lead);
// Resets the mouse driver; answers and records whether there is a mouse.
std::int16_t mouseInit();
void mouseShow();
void mouseHide();

// Sleeps until input may have arrived; wait loops call it whenever readEvent answers 0.
void waitForInput();

}  // namespace vellip
