// The print settings form's table, key bar, screen routine and field routines: their help texts,
// the checks of the file list and the output file, and the fields that follow other fields.
#include "settings/print_settings_form.h"

#include <cstring>
#include <string>
#include <vector>

#include "forms/form_editor.h"
#include "forms/screen_output.h"
#include "forms/shell_escape.h"
#include "records/configuration_file.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"
#include "settings/listing_settings_form.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace vellip {
namespace {

// The values index PrintSettingsForm, so the order here and in that table must be the same; a
// field added to one has to be added at the same place in the other.
enum Field {
  FileLine1,
  FileLine2,
  FileLine3,
  SendToField,
  OutputPathField,
  OverwriteField,
  OptionField,
  StartFilesField,
  FormfeedsField,
  SplitField,
  BlankLinesField,
  HeadingsField,
  DividerField,
  SidesField,
  FirstSheetField,
  LastSheetField,
  PauseField,
};

// Room of the message row for a message after "Hey! ".
constexpr std::size_t MessageRoom = 74;

// Text buffers of the two number fields: five digits, as in 99999, and the closing NUL.
char firstSheetText[6], lastSheetText[6];

FormField& field(Field f) {
  return PrintSettingsForm[f];
}

// Sets the flag only. The caller must draw the field afterwards for the change to reach the
// screen.
void showField(Field f, bool shown) {
  field(f).visible = shown ? 1 : 0;
}

bool hasWildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

// Lines 2 and 3 of the file list appear once the line before holds more than 20 characters,
// and stay.
void revealFileLines() {
  for (int line = 0; line < 2; ++line) {
    FormField& next = PrintSettingsForm[FileLine2 + line];
    if (textWidth(printSettings.fileLines[line]) > 20 && !next.visible) {
      next.visible = 1;
      drawField(next, 0);
    }
  }
}

// The names beyond the three lines are not on the screen: a note on the Send to row, between
// the choice and the printer's name, counts them.
void drawMoreFilesNote() {
  constexpr int NoteColumn = 22;
  constexpr std::size_t NoteWidth = 30;
  std::string note;
  if (!moreFiles.empty()) {
    note = "and " + std::to_string(moreFiles.size()) + (moreFiles.size() == 1 ? " more file" : " more files");
  }
  // Padding to the full 30 columns wipes what an earlier, longer note left behind: "and 3 more
  // files" is 16 characters and gets 14 blanks. With no further names the note is all blanks.
  note.resize(NoteWidth, ' ');
  setColors(7, 0);
  gotoPosition(5, NoteColumn);
  putText(note);
}

bool fileLinesEmpty() {
  for (const char* line : printSettings.fileLines) {
    // strspn counts the delimiters at the start of the line; if the NUL comes right after them the
    // line holds no name. A line with only a comma and blanks therefore counts as empty.
    if (line[std::strspn(line, FileListDelimiters)] != '\0') return false;
  }
  return true;
}

// What the list's last check matched.
FileListMatches checkedMatches;

// Whether the lines have held anything since the form was drawn. Lines that were empty from the
// start, every name of the command line kept beyond them, are not emptied by the user.
bool fileLinesHeldNames = false;

// Every name of the list must match a file; Start files matters only for more than one file.
// Emptying the three lines empties the list: the names beyond them go too.
void checkFileList(std::int16_t reason, char* buffer) {
  if (!moreFiles.empty() && fileLinesEmpty() && fileLinesHeldNames) {
    moreFiles.clear();
    drawMoreFilesNote();
  }
  std::vector<std::string> names = fileListTokens();
  checkedMatches = matchFileList(names);
  if (!checkedMatches.unmatched.empty())
    say(buffer, withName("Can't find file ", checkedMatches.unmatched.front(), MessageRoom));
  const std::size_t found = checkedMatches.foundBeforeUnmatched;
  showField(StartFilesField, found > 1 || (!names.empty() && hasWildcard(names[0])));
  drawField(field(StartFilesField), 0);
  if (found == 0 && reason == FinalCheck) say(buffer, "Don't you want to print anything?");
}

void fileListRoutine(std::int16_t reason, char* buffer) {
  revealFileLines();
  if (!fileLinesEmpty()) fileLinesHeldNames = true;
  if (reason == Help) {
    sayHelp(
        buffer,
        "Enter the files to print, separated by blanks, on\nup to 3 lines; quote a name that holds a blank:\n"
        "\"my notes.txt\".  Wildcards ('*', '?') are OK.");
  } else if (reason == Leave || reason == FinalCheck) {
    checkFileList(reason, buffer);
  }
}

// Lines 2 and 3 do as line 1 does, but on F10, where line 1 (which always shows) checks the list
// for all three.
void laterFileLineRoutine(std::int16_t reason, char* buffer) {
  if (reason != FinalCheck) fileListRoutine(reason, buffer);
}

void sendToRoutine(std::int16_t reason, char* buffer) {
  showField(OutputPathField, printSettings.sendTo == File);
  if (printSettings.sendTo == Printer) showField(OverwriteField, false);
  if (reason == Help) {
    sayHelp(
        buffer,
        "'Printer' sends to the print queue chosen on F4.\n'File' writes any file, or CON (this terminal),\n"
        "NUL (nowhere), COM1 (/dev/ttyS0), LPT1 (printer).");
  } else if (reason == Draw) {
    drawField(field(OutputPathField), 0);
    drawField(field(OverwriteField), 0);
  } else if (reason == FinalCheck && printSettings.sendTo == Printer) {
    std::strcpy(printSettings.outputPath, "PRN");
  }
}

// Overwrite is offered for an existing file that a run may replace. F10 has checked the file list
// before the output.
void checkOutputFile(char* buffer) {
  const char* path = printSettings.outputPath;
  showField(OverwriteField, outputReplaceable(path));
  drawField(field(OverwriteField), 0);
  const std::string problem =
      outputProblem(path, checkedMatches.files, printSettings.overwrite != 0, RunFrom::Form);
  if (!problem.empty()) say(buffer, problem);
}

void outputPathRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) {
    sayHelp(
        buffer,
        "Enter the output filename; a name ending in .pdf\nor .ps gets PDF or PostScript pages.  Print the\n"
        "file later with the shell's lp or lpr.");
  } else if (reason == FinalCheck) {
    checkOutputFile(buffer);
  }
}

void optionRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) {
    sayHelp(
        buffer,
        "Select one of the available printing options.\nEach option includes a printer and sheet format.");
  } else {
    // Done for every reason but help, so the geometry follows the option as it changes, and a
    // message about it goes to the form through buffer.
    updateSheetGeometry(buffer);
  }
}

void columnDividerRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) {
    sayHelp(buffer,
            "The column divider is printed between columns.\nBe sure your printer can print the column "
            "divider.\nUse blank if you prefer no divider.");
  } else {
    // The divider changes the geometry too, but a message about that is dropped here; it reaches
    // the user through optionRoutine(), which passes the form's own buffer.
    char dropped[256] = "";
    updateSheetGeometry(dropped);
  }
}

void sheetHeadingsRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) {
    sayHelp(buffer,
            "The optional heading at the top of each sheet\nincludes the filename, when it was filed, when\n"
            "it was printed, and the sheet number.\n");
  }
  // Help doesn't return early, so the heading in the sheet drawing is written for every reason.
  // The blanks are as long as "Sheet xx", eight characters, and so erase it when headings are
  // turned off.
  setColors(7, 0);
  gotoPosition(7, 71);
  putText(printSettings.sheetHeadings ? "Sheet xx" : "        ");
}

// Serves both number fields, so the pair is compared whichever of them is left. Equal numbers
// pass: 3 and 3 asks for sheet 3 alone.
void sheetRangeRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) {
    sayHelp(
        buffer,
        "Enter the first and last sheets you want printed.\nTo print all the sheets, enter 1 through 99999.");
  } else if (reason == Leave && printSettings.firstSheet > printSettings.lastSheet) {
    say(buffer, "First sheet is greater than last sheet.");
  }
}

// The help of the fields that only have help.
constexpr char OverwriteHelp[] = "If the output file already exists, you must\nanswer YES to overwrite it.";
constexpr char StartFilesHelp[] =
    "Between each file, you can an either begin a new\ncolumn, begin a new sheet, or continue printing\n"
    "where the previous file ended.";
constexpr char FormfeedsHelp[] =
    "Formfeed characters encountered will start a\nnew column, preserving the intended format of your\n"
    "files.  But you can ignore them to use less paper.";
constexpr char SplitHelp[] =
    "Yes: long lines are split up into multiple lines.\nNo: only the portion that fits on the first line\n"
    "is printed.  This keeps the intended page length.";
constexpr char BlankLinesHelp[] =
    "Printing blank lines preserves the intended format\nof your files.  Ignoring them saves paper.";
constexpr char SidesHelp[] =
    "'Even' prints only the even numbered sheets.\n'Odd' prints only the odd numbered sheets.\n"
    "'Both' prints even and odd sheets.";
constexpr char PauseHelp[] =
    "Yes: the program pauses so you can feed another sheet\ninto the printer.\nNo:  no pauses between "
    "sheets.";

// F3: the checks of F10 on the file list and the option (the output is not looked at), then the
// sheets of the files that check matched on the screen; F10 there prints as F10 does here.
void viewSheetsFromForm() {
  char message[MessageBufferSize + 1] = "";
  for (Field f : {FileLine1, OptionField}) {
    if (field(f).visible) field(f).routine(FinalCheck, message);
    if (message[0] != '\0') return showAlert(message);
  }
  if (sheetViewer != nullptr && sheetViewer(checkedMatches.files)) acceptForm();
}

// F6: the option editor, once the program has linked it.
void editOptionsFromForm() {
  if (optionEditor != nullptr) optionEditor();
}

}  // namespace

FormField PrintSettingsForm[PrintSettingsFieldCount] = {
    {.label = "Print ",
     .text = printSettings.fileLines[0],
     .routine = fileListRoutine,
     .row = 2,
     .column = 2,
     .width = 72,
     .room = FileLineBytes},
    {.label = "      ",
     .text = printSettings.fileLines[1],
     .routine = laterFileLineRoutine,
     .visible = 0,
     .row = 3,
     .column = 2,
     .width = 72,
     .room = FileLineBytes},
    {.label = "      ",
     .text = printSettings.fileLines[2],
     .routine = laterFileLineRoutine,
     .visible = 0,
     .row = 4,
     .column = 2,
     .width = 72,
     .room = FileLineBytes},
    {.label = "Send to ",
     .kind = ChoiceField,
     .value = &printSettings.sendTo,
     .routine = sendToRoutine,
     .row = 5,
     .column = 2,
     .width = 7,
     .lastChoice = 1,
     .choices = SendToChoices.data()},
    {.label = "File ",
     .text = printSettings.outputPath,
     .routine = outputPathRoutine,
     .visible = 0,
     .row = 6,
     .column = 2,
     .width = OutputPathEditWidth,
     .room = OutputPathBytes},
    {.label = "     Overwrite? ",
     .kind = YesNoField,
     .value = &printSettings.overwrite,
     .routine = helpOnly<OverwriteHelp>,
     .visible = 0,
     .row = 7,
     .column = 2,
     .width = 3},
    {.label = "Option ",
     .kind = ChoiceField,
     .value = &printSettings.optionNumber,
     .routine = optionRoutine,
     .row = 8,
     .column = 2,
     .width = 32,
     .lastChoice = 9,
     .choices = OptionChoices.data(),
     .codePage437 = 1},  // the options' names, as VELLIP.CFG stores them
    {.label = "Start files ",
     .kind = ChoiceField,
     .value = &printSettings.startFiles,
     .routine = helpOnly<StartFilesHelp>,
     .visible = 0,
     .row = 10,
     .column = 2,
     .width = 23,
     .lastChoice = 2,
     .choices = StartFilesChoices.data()},
    {.label = "Formfeeds   ",
     .kind = ChoiceField,
     .value = &printSettings.formfeeds,
     .routine = helpOnly<FormfeedsHelp>,
     .row = 11,
     .column = 2,
     .width = 23,
     .lastChoice = 1,
     .choices = FormfeedsChoices.data()},
    {.label = "Split long lines    ",
     .kind = YesNoField,
     .value = &printSettings.splitLongLines,
     .routine = helpOnly<SplitHelp>,
     .row = 12,
     .column = 2,
     .width = 3},
    {.label = "Print blank lines   ",
     .kind = YesNoField,
     .value = &printSettings.printBlankLines,
     .routine = helpOnly<BlankLinesHelp>,
     .row = 13,
     .column = 2,
     .width = 3},
    {.label = "Sheet headings      ",
     .kind = YesNoField,
     .value = &printSettings.sheetHeadings,
     .routine = sheetHeadingsRoutine,
     .row = 14,
     .column = 2,
     .width = 3},
    {.label = "Column divider      ",
     .kind = ChoiceField,
     .value = &printSettings.columnDivider,
     .routine = columnDividerRoutine,
     .row = 15,
     .column = 2,
     .width = 7,
     .lastChoice = 12,
     .choices = DividerChoices.data()},
    {.label = "Print sides ",
     .kind = ChoiceField,
     .value = &printSettings.printSides,
     .routine = helpOnly<SidesHelp>,
     .row = 12,
     .column = 33,
     .width = 4,
     .lastChoice = 2,
     .choices = PrintSidesChoices.data()},
    {.label = "First sheet ",
     .kind = NumberField,
     .text = firstSheetText,
     .value = &printSettings.firstSheet,
     .routine = sheetRangeRoutine,
     .row = 13,
     .column = 33,
     .width = 5},
    {.label = "Last sheet  ",
     .kind = NumberField,
     .text = lastSheetText,
     .value = &printSettings.lastSheet,
     .routine = sheetRangeRoutine,
     .row = 14,
     .column = 33,
     .width = 5},
    {.label = "Pause between sheets    ",
     .kind = YesNoField,
     .value = &printSettings.pauseBetweenSheets,
     .routine = helpOnly<PauseHelp>,
     .row = 17,
     .column = 2,
     .width = 3},
};

std::string runReport;
SheetViewer sheetViewer = nullptr;
KeyAction optionEditor = nullptr;

const FileListMatches& checkedFileList() {
  return checkedMatches;
}

KeyBar PrintSettingsKeys = {{
    {.label = "Help", .enabled = 1},
    {.label = "Quit", .enabled = 1},
    {.label = "View", .enabled = 1, .action = viewSheetsFromForm},
    {.label = "Listings", .enabled = 1, .redraw = 1, .action = editListingSettings},
    // Shorter than "SaveDefaults" and "EditOptions", so that the bar holds F4 in 80 columns.
    {.label = "Save", .enabled = 1, .action = saveDefaults},
    {.label = "Options", .enabled = 1, .redraw = 1, .action = editOptionsFromForm},
    {},
    {},
    {.label = "Shell", .enabled = 1, .redraw = 1, .action = shellEscape},
    {.label = "PrintFiles", .enabled = 1},
}};

void drawPrintSettingsScreen() {
  if (!runReport.empty()) {
    showMessage(runReport);
    runReport.clear();
  }
  drawBox(1, 1, 1, 22, 80);
  std::string title = ProgramName;
  gotoPosition(1, 40 - static_cast<int>(title.size()) / 2);
  putText(title);
  drawBox(2, 6, 64, 17, 79);
  drawMoreFilesNote();
  fileLinesHeldNames = !fileLinesEmpty();
}

void saveDefaults() {
  // Set before the call, so that saveConfiguration() runs with the request already in place.
  saveSettingsRequest = 1;
  saveConfiguration();
}

}  // namespace vellip
