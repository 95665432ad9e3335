// readEvent over the keyboard queue and the mouse driver model, and the mouse driver calls.
#include "forms/input_events.h"

#include "forms/text_screen.h"
#include "text/utf8.h"

namespace vellip {

std::int16_t mousePresent = 0;

bool MouseDriver::reset(bool present) {
  presses_ = {};
  releases_ = {};
  // Hidden; a single showPointer brings the level to 0.
  pointerLevel_ = -1;
  return present;
}

void MouseDriver::showPointer() {
  // The level stops at 0, so surplus shows are not saved up, while hides do add up: after two of
  // them it takes two shows to see the pointer.
  if (pointerLevel_ < 0) ++pointerLevel_;
}

void MouseDriver::hidePointer() {
  --pointerLevel_;
}

void MouseDriver::press(MouseButton button, int row, int column) {
  Info& info = presses_[button];
  ++info.count;
  // Column 10 becomes x = 72, and store turns it back with 72 / 8 + 1 = 10.
  info.x = (column - 1) * 8;
  info.y = (row - 1) * 8;
}

void MouseDriver::release(MouseButton button, int row, int column) {
  Info& info = releases_[button];
  ++info.count;
  info.x = (column - 1) * 8;
  info.y = (row - 1) * 8;
}

MouseDriver::Info MouseDriver::take(Info& info) {
  Info taken = info;
  // Clears the count alone; the position stays until the next event of this button.
  info.count = 0;
  return taken;
}

MouseDriver::Info MouseDriver::pressInfo(MouseButton button) {
  return take(presses_[button]);
}

MouseDriver::Info MouseDriver::releaseInfo(MouseButton button) {
  return take(releases_[button]);
}

InputDevices& inputDevices() {
  static InputDevices devices;
  return devices;
}

namespace {

// Stores one information call's count and, when it counted something, its cell.
std::int16_t store(const MouseDriver::Info& info, MouseState& mouse) {
  // With a count of 0 the position is an old one, so the caller's cell is kept.
  if (info.count != 0) {
    mouse.row = static_cast<std::int16_t>(static_cast<unsigned>(info.y) / 8 + 1);
    mouse.column = static_cast<std::int16_t>(static_cast<unsigned>(info.x) / 8 + 1);
  }
  return static_cast<std::int16_t>(info.count);
}

struct ButtonCodes {
  InputEvent left, right, both;
};
constexpr ButtonCodes ReleaseCodes{MouseLeftClick, MouseRightClick, MouseBothClick};
constexpr ButtonCodes PressCodes{MouseLeftPress, MouseRightPress, MouseBothPress};

// The code of a pair of counts: both, left only, right only, or 0.
InputEvent buttonCode(int left, int right, const ButtonCodes& codes) {
  if (left != 0 && right != 0) return codes.both;
  if (left != 0) return codes.left;
  if (right != 0) return codes.right;
  return 0;
}

}  // namespace

std::string characterFrom(InputEvent lead) {
  if (lead < 1 || lead > 255) return {};
  std::string bytes(1, static_cast<char>(lead));
  std::deque<std::uint8_t>& keyboard = inputDevices().keyboard;
  const auto length = static_cast<std::size_t>(utf8SequenceLength(static_cast<unsigned char>(lead)));
  while (bytes.size() < length && !keyboard.empty() && (keyboard.front() & 0xC0) == 0x80) {
    bytes += static_cast<char>(keyboard.front());
    keyboard.pop_front();
  }
  return decodeUtf8(bytes).length == static_cast<int>(bytes.size()) ? bytes : std::string();
}

InputEvent readEvent(MouseState& mouse) {
  InputDevices& devices = inputDevices();
  textScreen().backend().pollInput();
  if (mousePresent) {
    // Both buttons are read before a code is chosen, so releases found in the same poll become one
    // event. If both counted, the right button's cell is the one kept.
    mouse.leftReleases = store(devices.mouse.releaseInfo(LeftButton), mouse);
    mouse.rightReleases = store(devices.mouse.releaseInfo(RightButton), mouse);
    if (InputEvent code = buttonCode(mouse.leftReleases, mouse.rightReleases, ReleaseCodes)) {
      // Waiting keys and presses stay queued for later calls.
      return code;
    }
  }
  if (!devices.keyboard.empty()) {
    std::uint8_t c = devices.keyboard.front();
    devices.keyboard.pop_front();
    if (c != 0) return c;
    // An extended key: its scan code follows.
    while (devices.keyboard.empty()) {
      // The 0 has already left the queue, so the event cannot be formed until its scan code
      // arrives.
      waitForInput();
      textScreen().backend().pollInput();
    }
    std::uint8_t scan = devices.keyboard.front();
    devices.keyboard.pop_front();
    // Negated to stay apart from characters: scan code 59 becomes -59, F1.
    return static_cast<InputEvent>(-scan);
  }
  if (mousePresent) {
    // Reached when there was neither a release nor a key; otherwise the press counts in mouse keep
    // their earlier values.
    mouse.leftPresses = store(devices.mouse.pressInfo(LeftButton), mouse);
    mouse.rightPresses = store(devices.mouse.pressInfo(RightButton), mouse);
    return buttonCode(mouse.leftPresses, mouse.rightPresses, PressCodes);
  }
  return 0;
}

std::int16_t mouseInit() {
  bool present = inputDevices().mouse.reset(textScreen().backend().hasMouse());
  mousePresent = present ? 1 : 0;
  return mousePresent;
}

void mouseShow() {
  // Without a mouse the pointer level is left untouched.
  if (mousePresent) inputDevices().mouse.showPointer();
}

void mouseHide() {
  if (mousePresent) inputDevices().mouse.hidePointer();
}

void waitForInput() {
  textScreen().backend().waitForInput();
}

}  // namespace vellip
