// The option editor's form table, key bar, screen routine and field routines, the stepping and
// copying between options, and the editor's run with its backup for abandoning every change.
#include "options/option_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "forms/form_editor.h"
#include "forms/input_events.h"
#include "forms/screen_output.h"
#include "forms/shell_escape.h"
#include "records/configuration_file.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"

namespace vellip {

// Working copies of the current option's setup codes, cut into lines for the form. Typing changes
// only these; joinSetupLines writes them back and bindOptionForm fills them anew.
char setupLines[SetupLineCount][SetupLineLength + 1];
ScreenRoutine optionBackdrop = nullptr;

namespace {

// These are indexes into OptionForm, so the order here must match the order of the table's
// entries.
enum Field {
  OptionNameField,
  PrinterNameField,
  ResetCodesField,
  SetupLine1Field,
  SetupLine2Field,
  SetupLine3Field,
  UnderscoreOnField,
  UnderscoreOffField,
  ColumnsField,
  SheetWidthField,
  SheetLengthField,
  GutterWidthField,
  VerticalGapField,
};

// Five digits allow numbers up to 99999, more than 16 bits can hold.
constexpr int NumberWidth = 5;

// The edit texts of the number fields.
char sheetWidthText[NumberWidth + 1], sheetLengthText[NumberWidth + 1];
char gutterWidthText[NumberWidth + 1], verticalGapText[NumberWidth + 1];

// The number fields are checked both when the user leaves them and in the final check of the whole
// form.
bool checking(std::int16_t reason) {
  return reason == Leave || reason == FinalCheck;
}

// The geometry's messages are not this field's concern: the diagram is drawn all the same.
void redrawDiagram() {
  // A buffer of its own keeps the geometry's complaint away from the field that asked for the
  // redraw.
  char dropped[MessageBufferSize + 1] = "";
  updateSheetGeometry(dropped);
}

// Answers help, and trims the codes at the final check.
void codesRoutine(std::int16_t reason, char* buffer, const char* help, char* codes) {
  // The codes are trimmed only at the final check, so blanks stay as typed while the user is still
  // editing.
  if (reason == Help) sayHelp(buffer, help);
  if (reason == FinalCheck) trimBlanks(codes);
}

void optionNameRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) {
    sayHelp(buffer,
            "This description is the title of the option.\nAn option with no desription is disabled.");
  } else if (reason == FinalCheck) {
    // An empty name raises no complaint, since that is how an option is disabled.
    trimBlanks(currentOption().optionName);
  }
}

void printerNameRoutine(std::int16_t reason, char* buffer) {
  char* name = currentOption().printerName;
  if (reason == Help) {
    // A missing name is complained of only on leaving the field. The final check just trims, so it
    // does not keep the user from stepping to another option.
    sayHelp(buffer, "Describes your printer, and a little about the\nfont printed");
  } else if (reason == Leave && name[0] == '\0') {
    say(buffer, "You didn't enter a printer description.");
  } else if (reason == Draw) {
    redrawDiagram();
  } else if (reason == FinalCheck) {
    trimBlanks(name);
  }
}

void resetCodesRoutine(std::int16_t reason, char* buffer) {
  codesRoutine(
      reason, buffer,
      "Enter the codes that reset your printer (refer\nto your printer manual).  These codes are sent\n"
      "before and after printing your files.",
      currentOption().resetCodes);
}

void underscoreOnRoutine(std::int16_t reason, char* buffer) {
  codesRoutine(reason, buffer,
               "Enter the codes that set your printer to\nunderline text.  These codes are only sent\n"
               "before printing the sheet heading.",
               currentOption().underscoreOnCodes);
}

void underscoreOffRoutine(std::int16_t reason, char* buffer) {
  codesRoutine(reason, buffer,
               "Enter the codes that set your printer to\nstop underlining text.  These codes are\n"
               "sent after printing the sheet heading.",
               currentOption().underscoreOffCodes);
}

// The three lines joined as they stand, then trimmed.
void joinSetupLines() {
  // setupCodes must have room for all the full lines and the ending zero, as strcat checks
  // nothing. A line that is not full closes up with the next: "ab" and "cd" give "abcd", and a
  // later bindOptionForm shows them on one line.
  char* codes = currentOption().setupCodes;
  codes[0] = '\0';
  for (const char* line : setupLines) std::strcat(codes, line);
  trimBlanks(codes);
}

void setupCodesRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) {
    sayHelp(buffer,
            "Enter the codes that set the printer's font,\nmargins, line spacing, etc.  These codes are\n"
            "sent just before printing your files.");
  } else if (reason == FinalCheck) {
    // All three setup lines share this routine, so the final check joins them three times. That
    // does no harm, as each join starts from an empty text and the same lines.
    joinSetupLines();
  }
}

// Each step of the choice redraws the diagram and shows the Vertical gap only for four columns.
void columnsRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) {
    sayHelp(buffer,
            "'2' is for double column printing, '3' for\ntriple column printing, or '4' for two double\n"
            "columns on each sheet.");
  } else if (reason == Draw) {
    // The geometry is updated first because the next line reads the new column count from it.
    // Hiding the Vertical gap also takes it out of optionPassesChecks, so its value is not checked
    // unless there are four columns.
    redrawDiagram();
    OptionForm[VerticalGapField].visible = sheetGeometry.columns == 4 ? 1 : 0;
    drawField(OptionForm[VerticalGapField], 0);
  }
}

void sheetWidthRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) {
    sayHelp(buffer, "The sheet width is the number of characters\nyour printer can print on one line.");
  } else if (checking(reason)) {
    // The geometry writes any complaint straight into the field's message buffer.
    updateSheetGeometry(buffer);
  }
}

void sheetLengthRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) {
    sayHelp(buffer,
            "The sheet length is the number of lines\nyour printer can print.  Headings require\n"
            "an extra line.");
  } else if (checking(reason)) {
    // linesPerColumn depends on the sheet length, so it may be compared only after this update.
    updateSheetGeometry(buffer);
    if (sheetGeometry.linesPerColumn > LargestColumnHeight) say(buffer, "Column height too large.");
  }
}

// Between 1 and 40 for the full 32-bit value, then the geometry's checks.
void checkSpacing(std::int32_t value, const char* message, char* buffer) {
  // The value is tested at its full width because cutting it to 16 bits would turn 65541 into 5,
  // which is in range. After a refusal the geometry is left alone, so the message stays the one
  // about the spacing.
  if (!spacingInRange(value)) {
    say(buffer, message);
    return;
  }
  updateSheetGeometry(buffer);
}

void gutterWidthRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) {
    sayHelp(buffer, "The gutter is the number of spaces between\neach column (to separate columns).");
  } else if (checking(reason)) {
    checkSpacing(currentOption().gutterWidth, "Gutter must be between 1 and 40.", buffer);
  }
}

void verticalGapRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) {
    sayHelp(buffer, "The vertical gap is the number of lines\nbetween the top and bottom 'columns'.");
  } else if (checking(reason)) {
    checkSpacing(currentOption().verticalGap, "Vertical gap must be between 1 and 40.", buffer);
  }
}

// One setup line: the 42 characters of the codes from position `from`, fewer at their end, none
// past it.
void takeSetupLine(char* line, const char* codes, std::size_t from) {
  // With 50 characters of codes, the first line takes 42, the second the remaining 8 from position
  // 42, and the third, asked from 84, none. The inner min keeps the source pointer on the ending
  // zero in that last case.
  std::size_t length = std::strlen(codes);
  std::size_t count = from < length ? std::min<std::size_t>(length - from, SetupLineLength) : 0;
  std::memcpy(line, codes + std::min(from, length), count);
  line[count] = '\0';
}

// The final check of every visible field, in table order, as F10 runs it; the first complaint.
bool optionPassesChecks(char* message) {
  // The message must be empty on entry, or the first visible field would seem to fail. The checks
  // also change the option: they trim its texts and join the setup lines. Only number fields
  // complain here, and they come last in the table, so the texts are already stored when one is
  // refused.
  for (FormField& field : OptionForm) {
    if (!field.visible) continue;
    field.routine(FinalCheck, message);
    if (message[0] != '\0') return false;
  }
  return true;
}

void stepOption(int step) {
  // The checks must pass before the number changes, because they write the setup lines into the
  // option being left and bindOptionForm then overwrites those lines.
  char message[MessageBufferSize + 1] = "";
  if (!optionPassesChecks(message)) {
    showAlert(message);
    return;
  }
  PrintSettings& s = printSettings;
  // Adding OptionCount keeps the sum from going negative: with ten options, a step of -1 from 0
  // gives 9 % 10, which is 9, and a step of 1 from 9 gives 0.
  s.optionNumber = static_cast<std::int16_t>((s.optionNumber + step + OptionCount) % OptionCount);
  bindOptionForm();
}

// The Copy prompt's answer: the option number typed, or -1 when the user gave up.
int askOptionToCopy() {
  showPrompt("Copy info from another printing option to this printing option.");
  // The whole row is blanked first, so nothing of an earlier message shows beside the prompt.
  writeAt(MessageRow, 1, std::string(79, ' '), White);
  writeAt(MessageRow, 1, "COPY ", BlinkingGreen);
  writeAt(MessageRow, 6, "Enter the option number to copy from (0 to 9)", White);
  MouseState mouse;
  for (;;) {
    InputEvent event = readEvent(mouse);
    // Event 0 means that nothing has been read, so the loop sleeps until there is input. Keys
    // other than the digits and the three that give up are ignored.
    if (event == 0) waitForInput();
    if (event >= '0' && event <= '9') return event - '0';
    if (event == keys::Enter || event == keys::Escape || event == keys::F2) return -1;
  }
}

}  // namespace

// The option texts are kept as VELLIP.CFG stores them, in code page 437.
FormField OptionForm[OptionFieldCount] = {
    {.label = "Option name    ",
     .routine = optionNameRoutine,
     .row = 3,
     .column = 2,
     .width = 32,
     .codePage437 = 1},
    {.label = "Printer name   ",
     .routine = printerNameRoutine,
     .row = 4,
     .column = 2,
     .width = 25,
     .codePage437 = 1},
    {.label = "Printer reset  ",
     .routine = resetCodesRoutine,
     .row = 6,
     .column = 2,
     .width = 20,
     .codePage437 = 1},
    {.label = "Printer setup  ",
     .text = setupLines[0],
     .routine = setupCodesRoutine,
     .row = 7,
     .column = 2,
     .width = SetupLineLength,
     .codePage437 = 1},
    {.label = "      (more)   ",
     .text = setupLines[1],
     .routine = setupCodesRoutine,
     .row = 8,
     .column = 2,
     .width = SetupLineLength,
     .codePage437 = 1},
    {.label = "      (more)   ",
     .text = setupLines[2],
     .routine = setupCodesRoutine,
     .row = 9,
     .column = 2,
     .width = SetupLineLength,
     .codePage437 = 1},
    {.label = "Underscore on  ",
     .routine = underscoreOnRoutine,
     .row = 10,
     .column = 2,
     .width = 20,
     .codePage437 = 1},
    {.label = "Underscore off ",
     .routine = underscoreOffRoutine,
     .row = 11,
     .column = 2,
     .width = 20,
     .codePage437 = 1},
    {.label = "No. columns    ",
     .kind = ChoiceField,
     .routine = columnsRoutine,
     .row = 12,
     .column = 2,
     .width = 5,
     .lastChoice = 2,
     .choices = ColumnsChoices.data()},
    {.label = "Sheet width    ",
     .kind = NumberField,
     .text = sheetWidthText,
     .routine = sheetWidthRoutine,
     .row = 13,
     .column = 2,
     .width = NumberWidth},
    {.label = "Sheet length   ",
     .kind = NumberField,
     .text = sheetLengthText,
     .routine = sheetLengthRoutine,
     .row = 14,
     .column = 2,
     .width = NumberWidth},
    {.label = "Gutter width   ",
     .kind = NumberField,
     .text = gutterWidthText,
     .routine = gutterWidthRoutine,
     .row = 15,
     .column = 2,
     .width = NumberWidth},
    {.label = "Vertical gap   ",
     .kind = NumberField,
     .text = verticalGapText,
     .routine = verticalGapRoutine,
     .visible = 0,
     .row = 16,
     .column = 2,
     .width = NumberWidth},
};

// An entry's place is its function key, the tenth being F10, so the empty entries must stay. Help,
// AbortEdit and Save,Return have no action here and are left to runForm. The keys with an action
// ask for a redraw, as they change the option shown or write over the screen.
KeyBar OptionKeys = {{
    {.label = "Help", .enabled = 1},
    {.label = "AbortEdit", .enabled = 1},
    {},
    {},
    {.label = "Previous", .enabled = 1, .redraw = 1, .action = previousOption},
    {.label = "Next", .enabled = 1, .redraw = 1, .action = nextOption},
    {.label = "Copy", .enabled = 1, .redraw = 1, .action = copyOption},
    {},
    {.label = "Shell", .enabled = 1, .redraw = 1, .action = shellEscape},
    {.label = "Save,Return", .enabled = 1},
}};

// Points the form at the current option itself, so typing changes the option at once; only the
// setup lines are copies. It must run again whenever the option number changes, or the form would
// go on editing the former option, and whenever setupCodes is replaced, or the old lines would be
// joined back over it.
void bindOptionForm() {
  PrintOption& o = currentOption();
  OptionForm[OptionNameField].text = o.optionName;
  OptionForm[PrinterNameField].text = o.printerName;
  OptionForm[ResetCodesField].text = o.resetCodes;
  OptionForm[UnderscoreOnField].text = o.underscoreOnCodes;
  OptionForm[UnderscoreOffField].text = o.underscoreOffCodes;
  OptionForm[ColumnsField].value = &o.columnsChoice;
  OptionForm[SheetWidthField].value = &o.sheetWidth;
  OptionForm[SheetLengthField].value = &o.sheetLength;
  OptionForm[GutterWidthField].value = &o.gutterWidth;
  OptionForm[VerticalGapField].value = &o.verticalGap;
  for (int line = 0; line < SetupLineCount; ++line) {
    // The lines start at positions 0, 42 and 84 of the codes.
    takeSetupLine(setupLines[line], o.setupCodes, static_cast<std::size_t>(line) * SetupLineLength);
  }
}

void drawOptionScreen() {
  // The backdrop goes first because the texts below are written over it; without one, only those
  // texts are drawn.
  if (optionBackdrop != nullptr) optionBackdrop();
  gotoPosition(2, 12);
  putText("Option #" + std::to_string(printSettings.optionNumber));
  gotoPosition(5, 5);
  putText(R"(Enter ASCII codes as: \xxx, backslash as: \\.)");
}

// Goes from the last option round to the first, and stays where it is when a check fails.
void nextOption() {
  stepOption(1);
}

// Goes from option 0 round to the last, under the same checks as nextOption.
void previousOption() {
  stepOption(-1);
}

void copyOption() {
  int from = askOptionToCopy();
  // Giving up leaves the option and its setup lines as they were.
  if (from < 0) return;
  // The whole option is replaced, name included, with no checks on what it held before. The form's
  // pointers stay valid, as the option keeps its place in the table, but the setup lines must be
  // taken again.
  printOptions[printSettings.optionNumber] = printOptions[from];
  bindOptionForm();
}

void editOptions() {
  // The whole table is copied, not just the current option, because the user may step through and
  // change several in one run.
  const PrintOptionTable backup = printOptions;
  const std::int16_t backupNumber = printSettings.optionNumber;
  // Must come before runForm, since the option texts and values have no target in the table until
  // they are bound.
  bindOptionForm();
  mouseShow();
  if (runForm(OptionForm, OptionFieldCount, OptionKeys, drawOptionScreen) == FormQuit) {
    // Puts back every option and the number chosen at the start, and saves nothing. The setup
    // lines are not restored here; the next run binds them anew.
    printOptions = backup;
    printSettings.optionNumber = backupNumber;
    return;
  }
  saveOptionsRequest = 1;
  saveConfiguration();
}

void trimBlanks(char* text) {
  // For "  ab  " the start is 2 and the length 4; the move brings "ab  " to the front with its
  // ending zero, and the loop cuts it to "ab". Blanks inside the text stay, and a text of blanks
  // alone becomes empty.
  std::size_t start = std::strspn(text, " ");
  std::size_t length = std::strlen(text + start);
  // The two ranges overlap, so this has to be memmove and not memcpy.
  std::memmove(text, text + start, length + 1);
  while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
}

}  // namespace vellip
