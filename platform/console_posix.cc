// The terminal and the console's lines on POSIX.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/console.h"

namespace vellip {

// Queries the terminal through a stream's descriptor, and moves console text through stdout and
// std::cin.
bool isTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

int terminalColumns(std::FILE* stream) {
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void consoleWrite(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Without the flush, text lacking a line end could stay in stdout's buffer.
  std::fflush(stdout);
}

std::optional<std::string> consoleReadLine() {
  std::string line;
  // An empty line still counts as typed; only a failed read that yields no characters ends the
  // input.
  if (!std::getline(std::cin, line) && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Of 130 bytes the first 126 stay; getline already consumed the rest, so the next call starts on
  // a new line.
  if (line.size() > ConsoleLineLength) line.resize(ConsoleLineLength);
  return line;
}

}  // namespace vellip
