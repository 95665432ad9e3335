// The print run's contact with the user on the full screen: events through readEvent, progress
// on the prompt and message rows, the pause prompt after the sheet number, alerts.
#pragma once

#include <optional>

#include "engine/print_console.h"

namespace vellip {

class ScreenConsole : public PrintConsole {
 public:
  int readEvent() override;
  void waitForInput() override;
  void showMessage(const char* text) override;
  void showPrompt(const char* text) override;
  void showPausePrompt(const char* text) override;
  void erasePausePrompt() override;
  void showAlert(const char* text) override;
  bool stopSignalled() override;
  // The first file's text left out is kept, for the message row after the run.
  void showTextLeftOut(const TextLeftOut& leftOut) override;
  const std::optional<TextLeftOut>& firstTextLeftOut() const { return firstLeftOut_; }

 private:
  int pauseRow_ = 0, pauseColumn_ = 0;
  std::optional<TextLeftOut> firstLeftOut_;
};

}  // namespace vellip
