// A print console for tests: input events come from a script, and every text the run shows is
// logged. A wait for input when the script has run out fails the test instead of spinning.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/print_console.h"

namespace vellip::testing {

class ScriptedConsole : public PrintConsole {
 public:
  std::deque<int> events;        // a 0 stands for a poll that finds nothing
  std::vector<std::string> log;  // "message: ...", "prompt: ...", "pause: ...", "erase", "alert: ..."

  int readEvent() override {
    ++reads;
    if (events.empty()) return 0;
    int event = events.front();
    events.pop_front();
    return event;
  }
  void waitForInput() override {
    if (events.empty()) throw std::runtime_error("the run waits for input but the script has run out");
  }
  void showMessage(const char* text) override { log.push_back(std::string("message: ") + text); }
  void showPrompt(const char* text) override { log.push_back(std::string("prompt: ") + text); }
  void showPausePrompt(const char* text) override { log.push_back(std::string("pause: ") + text); }
  void erasePausePrompt() override { log.push_back("erase"); }
  void showAlert(const char* text) override { log.push_back(std::string("alert: ") + text); }
  void showTextLeftOut(const TextLeftOut& told) override { leftOut.push_back(told); }
  std::vector<TextLeftOut> leftOut;  // each file's text left out, as told
  // By default every poll looks, so that a script can place a key after any byte or row.
  PollRate pollRate() const override { return rate; }
  PollRate rate{1, std::chrono::nanoseconds(0)};
  bool stopSignalled() override { return signalled; }
  bool signalled = false;  // as if a stop signal had come

  int reads = 0;
};

}  // namespace vellip::testing
