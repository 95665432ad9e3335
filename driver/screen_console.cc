// The print run on the full screen.
#include "driver/screen_console.h"

#include <string>

#include "forms/input_events.h"
#include "forms/screen_output.h"
#include "forms/text_screen.h"
#include "text/utf8.h"

namespace vellip {

int ScreenConsole::readEvent() {
  MouseState mouse;
  return vellip::readEvent(mouse);
}

bool ScreenConsole::stopSignalled() {
  return textScreen().backend().endPending();
}

void ScreenConsole::waitForInput() {
  vellip::waitForInput();
}

void ScreenConsole::showMessage(const char* text) {
  vellip::showMessage(text);
}

void ScreenConsole::showPrompt(const char* text) {
  vellip::showPrompt(text);
}

void ScreenConsole::showPausePrompt(const char* text) {
  pauseRow_ = textScreen().textRow();
  pauseColumn_ = textScreen().textColumn();
  setColors(18, 0);
  putText(text);
  setColors(7, 0);
}

void ScreenConsole::erasePausePrompt() {
  gotoPosition(pauseRow_, pauseColumn_);
  putText(std::string(39, ' '));
}

void ScreenConsole::showAlert(const char* text) {
  // When the program is about to end, nobody may be there to press the key the alert waits for.
  if (textScreen().backend().endPending()) return;
  vellip::showAlert(text);
}

void ScreenConsole::showTextLeftOut(const TextLeftOut& leftOut) {
  if (!firstLeftOut_) firstLeftOut_ = leftOut;
}

}  // namespace vellip
