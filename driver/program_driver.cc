// The program driver: start-up, the main loop around the print settings form with its quit
// question, the print run started from the form, and the farewell.
#include "driver/program_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/batch_print.h"
#include "driver/print_run.h"
#include "driver/progress_line.h"
#include "driver/screen_console.h"
#include "engine/file_reader.h"
#include "forms/curses_backend.h"
#include "forms/form_editor.h"
#include "forms/input_events.h"
#include "forms/screen_output.h"
#include "forms/text_screen.h"
#include "options/option_editor.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "preview/sheet_view.h"
#include "records/configuration_file.h"
#include "records/configuration_places.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "settings/completion_words.h"
#include "settings/print_settings_form.h"
#include "settings/run_settings.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace vellip {

namespace {

// Whether a name fits a field of `cells` cells and its buffer: the form holds names as they are.
bool fits(const std::string& name, int cells) {
  return textWidth(name) <= cells && name.size() <= static_cast<std::size_t>(cells * Utf8MostBytes);
}

std::optional<std::string> tooLong(const char* what, int limit, const std::string& name) {
  if (fits(name, limit)) return std::nullopt;
  return std::string(what) + " is longer than " + std::to_string(limit) + " characters: " + messageName(name);
}

// The name as a file-list line holds it (quoted when it holds a blank or a comma), when it fits
// a line.
std::optional<std::string> lineEntry(const std::string& name) {
  std::optional<std::string> entry = fileListEntry(name);
  if (entry && !fits(*entry, FileLineLength)) entry.reset();
  return entry;
}

// The names in order into the three lines, one blank between them; from the first that does not
// fit (too long, or no room left) or cannot be quoted on, the rest go to moreFiles.
void fillFileList(const std::vector<std::string>& names) {
  std::size_t next = 0;
  for (int line = 0; line < FileLineCount && next < names.size(); ++line) {
    char* text = printSettings.fileLines[line];
    for (std::optional<std::string> entry; next < names.size() && (entry = lineEntry(names[next])); ++next) {
      const std::string used = text;
      if (!fits(used + (used.empty() ? "" : " ") + *entry, FileLineLength)) break;
      if (!used.empty()) std::strcat(text, " ");
      std::strcat(text, entry->c_str());
    }
    if (next < names.size() && !lineEntry(names[next])) break;
  }
  moreFiles.assign(names.begin() + static_cast<std::ptrdiff_t>(next), names.end());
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

// One print run from the form, of the files F10's check matched, with only F2 "StopPrinting" on
// the key bar. Answers false when the program must end (the line store could not be had).
bool printFromForm() {
  for (FunctionKey& key : PrintSettingsKeys) key.enabled = 0;
  FunctionKey& stop = PrintSettingsKeys[1];
  std::snprintf(stop.label, sizeof stop.label, "StopPrinting");
  stop.enabled = 1;
  drawKeyBar(PrintSettingsKeys);
  ScreenConsole console;
  // A stop signal or a lost terminal stops the run first, so that the output is closed whole.
  textScreen().backend().holdEnd(true);
  const PrintRunReport report =
      runPrint(checkedFileList(), printSettings.outputPath, console, {.printer = printQueue});
  textScreen().backend().holdEnd(false);
  // The output may have gone to this very terminal (CON), over the screen.
  textScreen().backend().repaintAll();
  // The message row: text of a file that was not printed, else what was sent.
  if (console.firstTextLeftOut())
    runReport = leftOutBrief(*console.firstTextLeftOut(), 79);
  else if (!report.troubleReported && !report.notEnoughMemory)
    runReport = sentReport(report, printSettings.outputPath, 79);
  return !report.notEnoughMemory;
}

// F3 on the form: the sheet view.
bool showSheets(const std::vector<std::string>& files) {
  return viewSheets(files) == ViewResult::Print;
}

// The main loop: the form, then a print run or the quit question, until the user quits.
void runMainLoop() {
  linkScreens();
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
  // Its questions go to the plain console, before the screen takes over.
  loadConfiguration(configurationPlaces(currentConfigurationSources()));
  std::string error;
  if (!startTerminal(error)) {
    reportError(error);
    return 1;
  }
  try {
    textScreen().clear();
    mouseInit();
    mouseShow();
    runMainLoop();
  } catch (const ProgramEnd& end) {
    endTerminal();
    return end.status;
  }
  setColors(7, 0);
  textScreen().clear();
  endTerminal();
  std::printf("\nThanks for using %s\n", ProgramName);
  return 0;
}

}  // namespace

void linkScreens() {
  sheetViewer = showSheets;
  optionEditor = editOptions;
  optionBackdrop = drawPrintSettingsScreen;
}

std::optional<std::string> applyCommandLine(const std::vector<std::string>& names) {
  if (names.size() > 2) {
    fillFileList(names);
    return std::nullopt;
  }
  if (names.size() > 0) {
    if (auto error = tooLong("The file list", FileLineLength, names[0])) return error;
  }
  if (names.size() > 1) {
    if (auto error = tooLong("The output path", OutputPathLength, names[1])) return error;
  }
  if (names.size() > 0) {
    // A list as typed, unless it is one name of what is on disk: "my notes.txt" is one file.
    const std::string& list = names[0];
    const bool oneName =
        list.find_first_of(FileListDelimiters) != std::string::npos && !findFiles(list).empty();
    const std::optional<std::string> entry = oneName ? lineEntry(list) : list;
    if (entry) std::strcpy(printSettings.fileLines[0], entry->c_str());
    if (!entry) moreFiles = {list};
  }
  if (names.size() > 1) {
    std::strcpy(printSettings.outputPath, names[1].c_str());
    printSettings.sendTo = File;
  }
  return std::nullopt;
}

int runProgram(int argc, const char* const* argv) {
  openClosedStandardDescriptors();  // so that no file opened later is taken for one of them
  ignoreOutputSignals();            // a write past the limit or to a reader gone fails, as to a full disk
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The words the shells complete (completions/), the stored options' names among them: an
  // argument of the scripts alone, not in --help.
  if (args.size() == 1 && args[0] == "--completion-words") {
    loadStoredValues();  // a warning about the stored values is for a run to tell
    std::fputs(("--print\tflag\n" + completionWords()).c_str(), stdout);
    return 0;
  }
  auto endOfOptions = std::find(args.begin(), args.end(), "--");
  auto print = std::find(args.begin(), endOfOptions, "--print");
  if (print != endOfOptions) {
    std::vector<std::string> batchArgs(args.begin(), print);
    batchArgs.insert(batchArgs.end(), print + 1, args.end());
    return runBatchPrint(batchArgs);
  }
  // The list of options stands alone, as --help does, with the options that choose what it lists.
  if (std::find(args.begin(), endOfOptions, "--list-options") != endOfOptions ||
      std::find(args.begin(), endOfOptions, "--list-languages") != endOfOptions)
    return runBatchPrint(args);
  std::vector<std::string> names;
  for (auto arg = args.begin(); arg != endOfOptions; ++arg) {
    if (*arg == "-h" || *arg == "--help") {
      std::fputs(helpText().c_str(), stdout);
      return 0;
    }
    if (*arg == "--version") {
      std::fputs(versionText(), stdout);
      return 0;
    }
    // The printer's queue, as the batch mode takes it: -P QUEUE, -PQUEUE, --printer[=]QUEUE.
    if (*arg == "-P" || *arg == "--printer") {
      if (arg + 1 == endOfOptions) {
        return usageError(*arg == "-P" ? "option requires an argument -- 'P'"
                                       : "option '--printer' requires an argument");
      }
      printQueue = *++arg;
      continue;
    }
    if (arg->starts_with("-P") || arg->starts_with("--printer=")) {
      printQueue = arg->substr(arg->starts_with("-P") ? 2 : std::strlen("--printer="));
      continue;
    }
    if (arg->size() > 1 && arg->front() == '-') {
      if (isBatchOption(*arg))
        return usageError(messageName(*arg) +
                          " is an option of a print run without the screen: it needs --print");
      return usageError("unknown option " + messageName(*arg));
    }
    names.push_back(*arg);
  }
  if (endOfOptions != args.end()) names.insert(names.end(), endOfOptions + 1, args.end());
  fillOptionChoices();
  if (auto error = applyCommandLine(names)) return usageError(*error);
  if (std::string problem = sourceDateEpochProblem(); !problem.empty()) return usageError(problem);
  return runScreen();
}

}  // namespace vellip
