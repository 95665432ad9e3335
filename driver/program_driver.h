// The program driver: start-up, the main loop around the print settings screen, and the print run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellip {

// With one or two names: copies the file list (the first) into the first file-list line and
// the output path (the second) into outputPath, sending to File, as the screen shows them (a
// character that code page 437 lacks as "?"); a name longer than its field is refused: the
// answer is the message, and nothing is changed. With more (the shell has expanded a pattern),
// every name is a file: they fill the three lines in order as the screen shows them, and from
// the first that does not fit, or that the screen cannot show whole, on, the rest go to
// moreFiles as they are.
std::optional<std::string> applyCommandLine(const std::vector<std::string>& names);

// The whole program: answers the exit status.
int runProgram(int argc, const char* const* argv);

}  // namespace vellip
