// The scripted backend and its script steps.
#include "testing/scripted_backend.h"

#include <gtest/gtest.h>

#include <map>

namespace vellip::testing {

namespace {

// Builds the two-byte form of a key that has no character of its own: a zero, then the scan code,
// so Home becomes {0, 71}.
std::vector<std::uint8_t> extended(int scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}

const std::map<std::string, std::vector<std::uint8_t>>& keyNames() {
  static const std::map<std::string, std::vector<std::uint8_t>> names = [] {
    std::map<std::string, std::vector<std::uint8_t>> m{
        {"S-Tab", extended(15)},
        {"Tab", {9}},
        {"Enter", {13}},
        {"Esc", {27}},
        {"BS", {8}},
        {"C-Y", {25}},
        {"Home", extended(71)},
        {"Up", extended(72)},
        {"PgUp", extended(73)},
        {"Left", extended(75)},
        {"Right", extended(77)},
        {"End", extended(79)},
        {"Down", extended(80)},
        {"PgDn", extended(81)},
        {"Ins", extended(82)},
        {"Del", extended(83)},
    };
    // The scan codes of the function keys run on without a gap: F1 gives 58 + 1 = 59 and F10 gives
    // 68.
    for (int f = 1; f <= 10; ++f) m["F" + std::to_string(f)] = extended(58 + f);
    return m;
  }();
  return names;
}

}  // namespace

ScriptStep key(const std::string& name) {
  auto found = keyNames().find(name);
  if (found == keyNames().end()) throw std::invalid_argument("no key named " + name);
  return {.kind = ScriptStep::Keys, .bytes = found->second};
}

// The characters form a single step, so one wait delivers them all; an empty string still uses up
// a wait.
ScriptStep text(const std::string& characters) {
  return {.kind = ScriptStep::Keys, .bytes = {characters.begin(), characters.end()}};
}

ScriptStep click(int row, int column, MouseButton button) {
  return {.kind = ScriptStep::Click, .button = button, .row = row, .column = column};
}

ScriptStep press(int row, int column, MouseButton button) {
  return {.kind = ScriptStep::Press, .button = button, .row = row, .column = column};
}

ScriptStep bothClick(int row, int column) {
  return {.kind = ScriptStep::BothRelease, .row = row, .column = column};
}

// rowText counts columns from 1, hence the added one: `from` 0 asks for column 1.
std::string rowPart(int row, int from, int count) {
  return textScreen().rowText(row, from + 1, count);
}

// A count of zero or less gives an empty text.
std::string repeated(int count, const std::string& text) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

ScriptStep check(std::function<void()> check) {
  return {.kind = ScriptStep::Check, .check = std::move(check)};
}

// A pending end is thrown before atPoll runs or the poll is counted. With a bound of 1000, the
// 1000th poll since the last wait still returns and the 1001st fails.
void ScriptedBackend::pollInput() {
  if (endAtLook != 0) throw ProgramEnd{endAtLook};
  if (atPoll) atPoll();
  if (++polls_ <= MostPollsBetweenWaits) return;
  polls_ = 0;
  // The failure is recorded before the throw, so the test fails even if the program catches the
  // exception.
  ADD_FAILURE() << "the program polled for input " << MostPollsBetweenWaits
                << " times without waiting: a wait that spins";
  throw WaitSpins();
}

void ScriptedBackend::waitForInput() {
  polls_ = 0;
  if (finished()) {
    ADD_FAILURE() << "the script ran out while the program waited for input";
    throw ScriptExhausted();
  }
  // The step counts as taken before it runs, so a check in the last step already sees finished()
  // answer true.
  const ScriptStep& step = script_[next_++];
  InputDevices& devices = inputDevices();
  switch (step.kind) {
    case ScriptStep::Keys:
      devices.keyboard.insert(devices.keyboard.end(), step.bytes.begin(), step.bytes.end());
      break;
    case ScriptStep::Click:
      devices.mouse.press(step.button, step.row, step.column);
      devices.mouse.release(step.button, step.row, step.column);
      break;
    case ScriptStep::Press:
      devices.mouse.press(step.button, step.row, step.column);
      break;
    case ScriptStep::BothRelease:
      // Left is pressed and released, then right, all within one wait, so the program does not run
      // in between.
      for (MouseButton b : {LeftButton, RightButton}) {
        devices.mouse.press(b, step.row, step.column);
        devices.mouse.release(b, step.row, step.column);
      }
      break;
    case ScriptStep::Check:
      step.check();
      break;
  }
}

// The backend must be in place before mouseInit, which looks for the mouse through it.
ScriptedScreen::ScriptedScreen(Script script, bool mouse) : backend(std::move(script), mouse) {
  textScreen().setBackend(&backend);
  textScreen().setTextColor(7);
  textScreen().setBackgroundColor(0);
  textScreen().clear();
  textScreen().setCursorShape(NormalCursorShape);
  inputDevices().keyboard.clear();
  mouseInit();
  mouseShow();
}

// This body runs before the member `backend` is destroyed, so the screen lets go of its pointer
// while the object still exists.
ScriptedScreen::~ScriptedScreen() {
  textScreen().setBackend(nullptr);
  inputDevices().keyboard.clear();
  mousePresent = 0;
}

}  // namespace vellip::testing
