// The terminal: shows the text screen grid through ncurses and brings keys and mouse buttons into
// the input devices. startTerminal takes the terminal over (raw keys, mouse, the alternate
// screen) and makes it the screen's backend; endTerminal gives it back as it was. On SIGTERM,
// SIGHUP and SIGINT, and when the terminal goes away (input at end of file), the backend's waits
// and polls throw ProgramEnd with status 128 + the signal, or 1, for the main loop to end the
// terminal and the program; a crash gives the terminal back from the signal handler.
#pragma once

#include <string>

namespace vellip {

// Answers false with a message when there is no usable terminal.
bool startTerminal(std::string& error);
// Restores the terminal; does nothing when it is not taken.
void endTerminal();
// Draws the grid on the terminal now (waiting for input does this by itself).
void presentScreen();
// How many times input has been read from the terminal since it was taken: what the throttle of
// the polls lets through.
long terminalLooks();

}  // namespace vellip
