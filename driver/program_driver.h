// The program driver: start-up, the main loop around the print settings screen, and the print run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellip {

// With one or two names: copies the file list (the first) into the first file-list line and
// the output path (the second) into outputPath, sending to File, as they are; a name wider than
// its field is refused: the answer is the message, and nothing is changed. A list holding a blank
// or a comma that, taken whole, names a file or a pattern that matches is that one name: quoted
// in the line, or kept in moreFiles when its quotes do not fit or no quotes can hold it. With more (the shell
// has expanded a pattern), every name is a file: they fill the three lines in order, quoted where they must
// be, and from the first that does not fit (or cannot be quoted) on, the rest go to moreFiles.
std::optional<std::string> applyCommandLine(const std::vector<std::string>& names);

// Links the screens, which stand side by side and reach one another through what the driver sets
// here: F3 on the print settings form shows the sheet view, F6 opens the option editor, and the
// editor's screen stands on the print settings screen.
void linkScreens();

// The whole program: answers the exit status.
int runProgram(int argc, const char* const* argv);

}  // namespace vellip
