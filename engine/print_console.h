// What a print run needs from the user's side: input events for the stop request and the pause
// between sheets, the progress texts, the pause prompt and alerts. The full screen, the batch
// mode and the tests each provide one.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace vellip {

// Event codes the print run looks at.
constexpr int KeyF2 = -60;

// How often the run really looks for input: after `bytes` bytes or rows, and then only when
// `interval` has passed since the last look, as the console's clock tells. This is the one
// throttle of the looks at the terminal: the backend looks whenever it is asked.
struct PollRate {
  int bytes;
  std::chrono::nanoseconds interval;
};
constexpr PollRate TerminalPollRate{1000, std::chrono::milliseconds(10)};

// The text of one file that the reader does not print: what follows the Ctrl-Z that ends its
// text, and the rest of the lines a zero byte ends.
struct TextLeftOut {
  std::string file;                // as typed and found
  std::int64_t endOfText = -1;     // where the Ctrl-Z stands, when bytes follow it; else -1
  std::int64_t bytesAfterEnd = 0;  // the bytes after it
  std::int64_t linesCut = 0;       // lines with text after a zero byte
};

// Texts name files as they are on disk (UTF-8 as a rule); a console shows them as characters.
class PrintConsole {
 public:
  virtual ~PrintConsole() = default;
  // One input event code (a key, an extended key as minus its scan code, a mouse event), or 0
  // when none is waiting; never waits.
  virtual int readEvent() = 0;
  // Waits, without spinning, until an event may be waiting (or a short while has passed).
  virtual void waitForInput() = 0;
  // A progress text on the message row (row 24) and on the prompt row (row 23).
  virtual void showMessage(const char* text) = 0;
  virtual void showPrompt(const char* text) = 0;
  // Whether those two show anything: where they do not, their texts are not even built.
  virtual bool showsMessages() const { return true; }
  // The pause prompt, written in blinking green right after the text on the message row;
  // erasing writes as many blanks at the same place.
  virtual void showPausePrompt(const char* text) = 0;
  virtual void erasePausePrompt() = 0;
  // A problem the user must see (a file that cannot be read, an output that fails).
  virtual void showAlert(const char* text) = 0;
  // Told once for each file whose text is not all printed, after it has been read; the run goes
  // on. A console that shows nothing of it needs not take it.
  virtual void showTextLeftOut(const TextLeftOut& /*leftOut*/) {}
  // How far the run has come: the file being read, the sheet being built, the sheets sent so far.
  virtual void showProgress(const std::string& /*file*/, std::int32_t /*sheet*/,
                            std::int32_t /*sheetsSent*/) {}
  virtual PollRate pollRate() const { return TerminalPollRate; }
  // The time the looks are spaced by; a test moves a clock of its own.
  virtual SteadyTime now() { return std::chrono::steady_clock::now(); }
  // Whether Pause between sheets waits for the user here; a console that only shows the sheets
  // has no printer to feed.
  virtual bool pausesForPrinter() const { return true; }
  // Whether each sheet goes on to the output as soon as it is composed, so that a reader of the
  // output (a printer, the sheet view) sees it end; else the output goes out in large blocks.
  virtual bool sendsEverySheet() const { return true; }
  // Whether a stop signal (or the loss of the terminal) asks the run to end as after a
  // confirmed stop: after the current row, with the sheet's formfeed and the reset codes.
  virtual bool stopSignalled() { return false; }
};

// A console with no screen (the batch mode, the sheet view's engine): no key ever comes, and no
// progress text or pause prompt shows anywhere.
class ScreenlessConsole : public PrintConsole {
 public:
  int readEvent() override { return 0; }
  void showMessage(const char*) override {}
  void showPrompt(const char*) override {}
  bool showsMessages() const override { return false; }
  void showPausePrompt(const char*) override {}
  void erasePausePrompt() override {}
};

}  // namespace vellip
