// The shell escape: the terminal is handed back in its normal mode while the interpreter runs.
#include "forms/shell_escape.h"

#include "forms/screen_output.h"
#include "forms/text_screen.h"
#include "platform/console.h"
#include "platform/shell.h"

namespace vellip {

void shellEscape() {
  textScreen().clear();
  textScreen().backend().suspend();
  consoleWrite("Please type exit to return to VELLIP.\n");
  runCommandInterpreter();
  textScreen().backend().resume();
}

}  // namespace vellip
