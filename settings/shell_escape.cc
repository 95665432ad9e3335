// The shell escape: the terminal is handed back in its normal mode while the interpreter runs.
#include "settings/shell_escape.h"

#include "forms/curses_backend.h"
#include "forms/screen_output.h"
#include "forms/text_screen.h"
#include "platform/system.h"

namespace vellip {

void shellEscape() {
  textScreen().clear();
  leaveTerminal();
  consoleWrite("Please type exit to return to VELLIP.\n");
  runCommandInterpreter();
  returnToTerminal();
}

}  // namespace vellip
