// A backend for tests that types a script of keys and mouse clicks, one step each time the
// program waits for input. When the script runs out inside a wait the test fails and the wait
// ends with ScriptExhausted instead of hanging. Every session also shows that its waits block:
// a loop that polls for input again and again without waiting fails the test with WaitSpins.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms/input_events.h"
#include "forms/text_screen.h"

namespace vellip::testing {

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the script ran out while the program waited") {}
};

struct WaitSpins : std::runtime_error {
  WaitSpins() : std::runtime_error("the program polled for input again and again without waiting") {}
};

// Polls allowed between two waits. The busiest session polls some thirty times between waits
// (a word typed in one step); a loop that never waits runs past the bound at once.
constexpr long MostPollsBetweenWaits = 1000;

struct ScriptStep {
  enum Kind { Keys, Click, Press, BothRelease, Check } kind = Keys;
  std::vector<std::uint8_t> bytes{};  // Keys: what the keyboard delivers
  MouseButton button = LeftButton;
  int row = 0, column = 0;
  std::function<void()> check{};  // Check: run when the program reaches this wait
};

// A named key: "F1" to "F10", "S-Tab", "Tab", "Enter", "Esc", "BS", "Del", "Ins", "Home", "End",
// "Left", "Right", "Up", "Down", "PgUp", "PgDn", "C-Y".
ScriptStep key(const std::string& name);
// Plain characters, typed one after the other.
ScriptStep text(const std::string& characters);
// A press and release of one button at the cell (row, column).
ScriptStep click(int row, int column, MouseButton button = LeftButton);
// A press alone.
ScriptStep press(int row, int column, MouseButton button = LeftButton);
// Both buttons pressed and released together.
ScriptStep bothClick(int row, int column);
// Runs a check of the screen at that point of the script.
ScriptStep check(std::function<void()> check);

using Script = std::vector<ScriptStep>;

// The characters of `count` cells of a row of the program's screen from the cell `from`, counted
// from 0 as std::string::substr counts.
std::string rowPart(int row, int from, int count = ScreenColumns);
// The text `count` times over.
std::string repeated(int count, const std::string& text);

class ScriptedBackend : public ScreenBackend {
 public:
  explicit ScriptedBackend(Script script, bool mouse = true) : script_(std::move(script)), mouse_(mouse) {}
  void bell() override { ++bells; }
  void waitForInput() override;
  void pollInput() override;
  bool hasMouse() override { return mouse_; }
  bool endPending() override { return ending; }
  ScreenSize terminalSize() override { return terminal; }
  bool finished() const { return next_ == script_.size(); }
  int bells = 0;
  ScreenSize terminal{};  // the terminal's size, which a check may change as a resize would
  int endAtLook = 0;      // a look then finds a stop signal or the terminal gone: this status
  bool ending = false;    // as after a stop signal or the loss of the terminal during a print run
  // Called at every poll: what a test does in the middle of a wait that polls (a resize while the
  // engine composes, a look at the screen then).
  std::function<void()> atPoll{};

 private:
  Script script_;
  std::size_t next_ = 0;
  bool mouse_;
  long polls_ = 0;  // since the last wait
};

// Puts a scripted backend under the program's screen for one test: a cleared screen, empty
// input devices, a mouse found by mouseInit; the headless backend again afterwards.
class ScriptedScreen {
 public:
  explicit ScriptedScreen(Script script, bool mouse = true);
  ~ScriptedScreen();
  ScriptedScreen(const ScriptedScreen&) = delete;
  ScriptedScreen& operator=(const ScriptedScreen&) = delete;
  ScriptedBackend backend;
};

}  // namespace vellip::testing
