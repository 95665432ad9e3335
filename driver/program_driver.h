// The program driver: start-up, the main loop around the print settings screen, and the print run.
#pragma once

#include <optional>
#include <string>

namespace vellip {

// Copies the file list (argument 1) into the first file-list line and the output path
// (argument 2) into outputPath, sending to File; further arguments are ignored. The names become
// text as the screen shows it (a character that code page 437 lacks as "?"). An argument
// longer than its field is refused: the answer is the message, and nothing is changed.
std::optional<std::string> applyCommandLine(int argc, const char* const* argv);

// The whole program: answers the exit status.
int runProgram(int argc, const char* const* argv);

}  // namespace vellip
