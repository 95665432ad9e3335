// A real terminal for end-to-end tests: a tmux server of the test's own, keys and X10 mouse
// reports sent in, the screen read back with or without its colours.
#pragma once

#include <functional>
#include <string>

namespace vellip::testing {

bool haveTmux();
std::string shellQuote(const std::string& s);

class Tmux {
 public:
  Tmux();
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string run(const std::string& args);
  // Starts the command in a window of this size, 80x25 unless given.
  void start(const std::string& command, int columns = 80, int rows = 25);
  // Gives the window another size, as a user dragging its corner would.
  void resize(int columns, int rows);
  void keys(const std::string& names);
  void literal(const std::string& text);
  std::string screen(bool colours = false);
  // Waits up to five seconds for the text to appear on the screen, or to leave it.
  bool waitFor(const std::string& text, bool colours = false);
  bool waitWhile(const std::string& text);
  // Waits up to five seconds for the screen (with its colours, if asked) to be as the test wants:
  // a screen is drawn in pieces, so that one text seen says nothing of the rows drawn after it.
  bool waitUntil(const std::function<bool(const std::string& screen)>& settled, bool colours = false);
  // The process the pane's shell started.
  int formPid();

 private:
  static inline int serial_ = 0;
  std::string socket_;
};

// An X10 mouse report: button code, then column and row, each plus 32.
std::string mouseReport(int button, int row, int column);
std::string leftClick(int row, int column);

// User and system CPU time of a process, in clock ticks (hundredths of a second).
long cpuTicks(int pid);

// Waits up to five seconds for the file to hold the text (any text when it is empty).
bool waitForFile(const std::string& path, const std::string& text = "");

}  // namespace vellip::testing
