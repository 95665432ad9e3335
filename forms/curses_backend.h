// The terminal: shows the text screen grid through ncurses and brings keys and mouse buttons into
// the input devices. startTerminal takes the terminal over (raw keys, mouse, the alternate
// screen) and makes it the screen's backend; endTerminal gives it back as it was. The terminal
// is also given back on exit, on SIGTERM, SIGHUP and SIGINT, on a crash, and when the terminal
// goes away (input at end of file): the program then ends with status 128 + the signal, or 1.
#pragma once

#include <string>

namespace vellip {

// Answers false with a message when there is no usable terminal.
bool startTerminal(std::string& error);
// Restores the terminal; does nothing when it is not taken.
void endTerminal();
// Around a shell escape: hands the terminal back in its normal mode, cleared, then takes it again
// with the screen drawn anew. Text printed in between appears on the normal terminal.
void leaveTerminal();
void returnToTerminal();
// Draws the grid on the terminal now (waiting for input does this by itself).
void presentScreen();
// How many times input has been read from the terminal since it was taken: what the throttle of
// the polls lets through.
long terminalLooks();

}  // namespace vellip
