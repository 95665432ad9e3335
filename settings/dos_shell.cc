// The shell escape: the terminal is handed back in its normal mode while the interpreter runs.
#include "settings/dos_shell.h"

#include "platform/dos_services.h"
#include "forms/curses_backend.h"
#include "forms/screen_output.h"
#include "forms/text_screen.h"

namespace vellip {

void dosShell() {
  textScreen().clear();
  leaveTerminal();
  consoleWrite("Please type EXIT to return to VELLIP.\n");
  runCommandInterpreter();
  returnToTerminal();
}

}  // namespace vellip
