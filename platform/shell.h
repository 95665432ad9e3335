// The user's command interpreter, run from the screen.
#pragma once

namespace vellip {

// Runs the user's command interpreter interactively and waits until it ends: the program named by
// COMSPEC when it is set, else the user's SHELL, else /bin/sh. The program is started directly,
// never through another shell, in a process group of its own that has the terminal's foreground
// while it runs; an interpreter that is stopped (Ctrl-Z where it does no job control) is ended,
// and the terminal is the program's again. Answers false when no interpreter could be started.
bool runCommandInterpreter();

}  // namespace vellip
