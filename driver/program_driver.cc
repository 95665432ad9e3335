// The program driver: start-up, the main loop around the print settings form with its quit
// question, the print run started from the form, and the farewell.
#include "driver/program_driver.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "driver/batch_print.h"
#include "driver/print_run.h"
#include "driver/screen_console.h"
#include "forms/curses_backend.h"
#include "forms/form_editor.h"
#include "forms/input_events.h"
#include "forms/screen_output.h"
#include "forms/text_screen.h"
#include "options/configuration_file.h"
#include "options/print_option.h"
#include "platform/dos_services.h"
#include "settings/print_settings.h"
#include "settings/print_settings_form.h"
#include "text/visible_text.h"

namespace vellip {

namespace {

constexpr int ExitUsage = 2;

std::optional<std::string> tooLong(const char* what, std::size_t limit, const char* argument) {
  if (std::strlen(argument) <= limit) return std::nullopt;
  return std::string(what) + " is longer than " + std::to_string(limit) +
         " characters: " + messageName(argument);
}

int usageError(const std::string& message) {
  reportError(message);
  std::fprintf(stderr, "Try 'vellip --help' for more information.\n");
  return ExitUsage;
}

// Shows the question and answers whether the user said "Y"; every event but Y and N is ignored.
bool askYesNo(const char* question) {
  showMessage(question);
  MouseState mouse;
  for (;;) {
    InputEvent event = readEvent(mouse);
    if (event == 0) waitForInput();
    if (event == 'Y' || event == 'y') return true;
    if (event == 'N' || event == 'n') return false;
  }
}

// One print run from the form, with only F2 "StopPrinting" on the key bar. Answers false when
// the program must end (the line store could not be had).
bool printFromForm() {
  for (FunctionKey& key : PrintSettingsKeys) key.enabled = 0;
  FunctionKey& stop = PrintSettingsKeys[1];
  std::snprintf(stop.label, sizeof stop.label, "StopPrinting");
  stop.enabled = 1;
  drawKeyBar(PrintSettingsKeys);
  ScreenConsole console;
  // A stop signal or a lost terminal stops the run first, so that the output is closed whole.
  textScreen().backend().holdEnd(true);
  const bool printed = !printFileList(fileListTokens(), console).notEnoughMemory;
  textScreen().backend().holdEnd(false);
  return printed;
}

// The main loop: the form, then a print run or the quit question, until the user quits.
void runMainLoop() {
  const KeyBar savedKeys = PrintSettingsKeys;
  for (;;) {
    PrintSettingsKeys = savedKeys;
    mouseShow();
    std::int16_t result =
        runForm(PrintSettingsForm, PrintSettingsFieldCount, PrintSettingsKeys, drawPrintSettingsScreen);
    mouseHide();
    if (result == FormQuit ? askYesNo("Quit? (y/n)") : !printFromForm()) return;
  }
}

// The full-screen program after the command line has been taken.
int runScreen() {
  loadConfiguration();  // its questions go to the plain console, before the screen takes over
  std::string error;
  if (!startTerminal(error)) {
    reportError(error);
    return 1;
  }
  textScreen().clear();
  mouseInit();
  mouseShow();
  runMainLoop();
  setColors(7, 0);
  textScreen().clear();
  endTerminal();
  std::printf("\nThanks for using %s\n", ProgramName);
  return 0;
}

}  // namespace

std::optional<std::string> applyCommandLine(int argc, const char* const* argv) {
  if (argc > 1) {
    if (auto error = tooLong("The file list", FileLineLength, argv[1])) return error;
  }
  if (argc > 2) {
    if (auto error = tooLong("The output path", OutputPathLength, argv[2])) return error;
  }
  if (argc > 1) std::strcpy(printSettings.fileLines[0], argv[1]);
  if (argc > 2) {
    std::strcpy(printSettings.outputPath, argv[2]);
    printSettings.sendTo = File;
  }
  return std::nullopt;
}

int runProgram(int argc, const char* const* argv) {
  ignoreFileSizeLimitSignal();  // a write past the limit fails and is reported, as a full disk is
  if (argc > 1 && argv[1][0] == '-') {
    std::string_view first = argv[1];
    if (first == "--print") return runBatchPrint(argc, argv);
    if (first == "--help") {
      std::fputs(helpText(), stdout);
      return 0;
    }
    if (first != "--version") return usageError("unknown option " + messageName(argv[1]));
    std::printf("%s\n", ProgramName);
    return 0;
  }
  fillOptionChoices();
  programDirectory = executableDirectory();
  if (auto error = applyCommandLine(argc, argv)) return usageError(*error);
  return runScreen();
}

}  // namespace vellip
