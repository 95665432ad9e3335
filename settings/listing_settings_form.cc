// The listing settings page: its table, key bar, screen routine and field routines.
#include "settings/listing_settings_form.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/heading_format.h"
#include "forms/form_editor.h"
#include "forms/screen_output.h"
#include "platform/spooler.h"
#include "records/print_settings.h"
#include "settings/print_settings_form.h"

namespace vellip {
namespace {

// The number field edits a copy, since number fields hold 32-bit values; the setting takes it
// whenever it is in range.
std::int32_t tabWidthNumber = 8;
// Two digits, the width of the field, and the NUL that ends them.
char tabWidthText[3];

// "1 to 16"
const std::string TabWidthRange = std::to_string(MinTabWidth) + " to " + std::to_string(MaxTabWidth);

// An in-range number reaches the setting on every call except the one for help, but an
// out-of-range one is refused only on Leave or FinalCheck, so that a half-typed number raises no
// message. Until it is corrected, the setting keeps the last good width: after 8, an entry of 20
// leaves 8 in place.
void tabWidthRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) {
    const std::string help =
        "Tab characters move on to the next multiple\nof this width, counted from the start of the\n"
        "text.  From " +
        TabWidthRange + "; 8 is the usual width.";
    sayHelp(buffer, help);
    return;
  }
  const bool inRange = tabWidthNumber >= MinTabWidth && tabWidthNumber <= MaxTabWidth;
  // The range check comes before the cast, so the narrowing to 16 bits cannot change the number.
  if (inRange) printSettings.tabWidth = static_cast<std::int16_t>(tabWidthNumber);
  if (!inRange && (reason == Leave || reason == FinalCheck))
    say(buffer, "The tab width is " + TabWidthRange + ".");
}

// The queues the page offers, read from the spooler each time it opens: "(default)", the
// machine's queues, and the one -P named when the spooler does not list it.
constexpr const char* DefaultQueue = "(default)";
// queueNames owns the characters that queueChoices points into, so any change to the names calls
// for the pointers to be built again. Entry n of one is entry n of the other, and queueIndex
// counts in both.
std::vector<std::string> queueNames;
std::vector<const char*> queueChoices = {DefaultQueue};
std::int16_t queueIndex = 0;

// Rebuilds the list, points the field at it and selects the entry for the current printQueue. With
// queues a and b from the spooler and printQueue c, the names become (default), a, b, c,
// lastChoice is 3 and queueIndex is 3.
void offerQueues(FormField& field) {
  queueNames = listPrintQueues();
  queueNames.insert(queueNames.begin(), DefaultQueue);
  if (!printQueue.empty() && std::find(queueNames.begin(), queueNames.end(), printQueue) == queueNames.end())
    queueNames.push_back(printQueue);
  // The pointers are taken only once the names are complete: adding a name can move the strings
  // and leave earlier c_str() results dangling. For the same reason the field gets data() only
  // after the loop, since queueChoices may move as it grows.
  queueChoices.clear();
  for (const std::string& name : queueNames) queueChoices.push_back(name.c_str());
  field.choices = queueChoices.data();
  field.lastChoice = static_cast<std::int16_t>(queueNames.size() - 1);
  // The search passes over entry 0, which stands for an empty printQueue, but the index is counted
  // from the beginning, so the first queue of the spooler is 1.
  const auto chosen = std::find(queueNames.begin() + 1, queueNames.end(), printQueue);
  queueIndex = printQueue.empty() ? 0 : static_cast<std::int16_t>(chosen - queueNames.begin());
}

// The help texts are named arrays because helpOnly takes them as template arguments, which a
// string literal cannot be. Each breaks its own lines, three in all.
constexpr char LineNumbersHelp[] =
    "Yes: each line starts with its number in its\nfile, so that a listing can be referred to.\n"
    "The numbers take room in the columns.";
constexpr char WrapMarkHelp[] =
    "The rest of a split line can start with a mark,\nso that it reads as a split and not as a new\n"
    "line: while lines are numbered, always, or never.";
constexpr char SplitAtHelp[] =
    "Long lines that are split break at the column\nwidth, or at their last blank when one stands\n"
    "in the last third of the column.";
constexpr char TerminalLooksHelp[] =
    "Yes: colour and bold codes of terminal output\n(git log --color, grep --color) print as their\n"
    "looks and take no room.  No: they print as text.";
constexpr char ContentsHelp[] =
    "Yes: a contents sheet after the last sheet lists\neach file with its size, its date and the sheet\n"
    "where it starts; in a PDF each entry links there.";
constexpr char HighlightHelp[] =
    "Source files by their language: Mono draws\nkeywords bold, comments italic grey; Auto is\n"
    "Mono on pages, Off for the printer's own bytes.";
constexpr char LanguageHelp[] =
    "The language of every file (vellip\n--list-languages names them), or none.  Empty:\n"
    "by each file's name, else its first line's #!.";
constexpr char QueueHelp[] =
    "The print queue 'Printer' sends to, among this\nmachine's queues.  (default): LPDEST, PRINTER,\n"
    "else the default printer.  -P QUEUE sets it.";
constexpr char TitleHelp[] =
    "A title to stand in the sheet headings instead\nof the names of the files.  Leave it empty to\n"
    "show the names.";

constexpr char SheetCountHelp[] =
    "Yes: the heading's sheet number reads \"sheet 3\nof 12\": of the run, or of each file when files\n"
    "start on a new sheet.  A first pass counts them.";
constexpr char DateFormatHelp[] =
    "How the headings write dates: US is MM/DD/YY,\nISO is YYYY-MM-DD, Local is the way of this\n"
    "machine's language settings.";
constexpr char FileLabelsHelp[] =
    "A row naming each file where it starts, when\nmore than one is printed.  Auto: on PDF and\n"
    "PostScript pages, not on a printer's own codes.";

// The heading's and the footer's fields, told by their help and by the message that refuses an
// unknown one.
void formatRoutine(std::int16_t reason, char* buffer, const char* format, const char* help) {
  // Help is answered before the format is looked at, so it shows even while the format holds an
  // unknown field.
  if (reason == Help) return sayHelp(buffer, help);
  const std::vector<std::string> unknown = unknownHeadingFields(format);
  // While the text is still being typed an unknown field passes without a message. On Leave or
  // FinalCheck only the first one is named; a second shows up at the next check.
  if (unknown.empty() || (reason != Leave && reason != FinalCheck)) return;
  say(buffer, "Unknown field " + unknown.front() + "; the fields are " + HeadingFieldsNamed + ".");
}

// The format checked here is the very buffer the form field edits, so there is no copy to carry
// over as there is for the tab width.
void headingRoutine(std::int16_t reason, char* buffer) {
  formatRoutine(
      reason, buffer, printSettings.headingFormat,
      "Your own heading: %n name, %N base name, %d %t\nthe file's date and time, %D %T printing's,\n"
      "%s sheet, %S count, %i title.  Empty: the usual.");
}

void footerRoutine(std::int16_t reason, char* buffer) {
  formatRoutine(reason, buffer, printSettings.footerFormat,
                "A footer on each sheet's last row, with the\nheading's fields (%n name, %s sheet, %S count\n"
                "...).  Empty: no footer.");
}

void drawListingScreen() {
  drawBox(1, 1, 1, 22, 80);  // the frame of the print settings form
  const std::string title = std::string(ProgramName) + " - Listings";
  // Centres the title on the 80 columns: one of 18 characters starts at column 31.
  gotoPosition(1, 40 - static_cast<int>(title.size()) / 2);
  putText(title);
}

}  // namespace

// Most fields edit printSettings in place, so a change counts before the page is accepted, and
// editListingSettings needs its backup to undo it. The tab width and the queue go through
// variables of their own. The queue must stay the last entry, whatever its row on the screen,
// because editListingSettings finds it by that position. lastChoice is the index of the last
// choice, one less than their number, and has to follow any change to a fixed list.
FormField ListingSettingsForm[ListingSettingsFieldCount] = {
    {.label = "Line numbers        ",
     .kind = YesNoField,
     .value = &printSettings.lineNumbers,
     .routine = helpOnly<LineNumbersHelp>,
     .row = 3,
     .column = 2,
     .width = 3},
    {.label = "Mark split lines    ",
     .kind = ChoiceField,
     .value = &printSettings.wrapMark,
     .routine = helpOnly<WrapMarkHelp>,
     .row = 4,
     .column = 2,
     .width = 12,
     .lastChoice = 2,
     .choices = WrapMarkChoices.data()},
    {.label = "Split lines at      ",
     .kind = ChoiceField,
     .value = &printSettings.splitAt,
     .routine = helpOnly<SplitAtHelp>,
     .row = 5,
     .column = 2,
     .width = 12,
     .lastChoice = 1,
     .choices = SplitAtChoices.data()},
    {.label = "Tab width           ",
     .kind = NumberField,
     .text = tabWidthText,
     .value = &tabWidthNumber,
     .routine = tabWidthRoutine,
     .row = 6,
     .column = 2,
     .width = 2},
    {.label = "Terminal colours    ",
     .kind = YesNoField,
     .value = &printSettings.terminalLooks,
     .routine = helpOnly<TerminalLooksHelp>,
     .row = 7,
     .column = 2,
     .width = 3},
    {.label = "Highlighting  ",
     .kind = ChoiceField,
     .value = &printSettings.highlight,
     .routine = helpOnly<HighlightHelp>,
     .row = 3,
     .column = 42,
     .width = 6,
     .lastChoice = 3,
     .choices = HighlightChoices.data()},
    {.label = "Language      ",
     .text = printSettings.language,
     .routine = helpOnly<LanguageHelp>,
     .row = 4,
     .column = 42,
     .width = 20,
     .room = LanguageLength},
    {.label = "Sheet count   ",
     .kind = YesNoField,
     .value = &printSettings.sheetCount,
     .routine = helpOnly<SheetCountHelp>,
     .row = 5,
     .column = 42,
     .width = 3},
    {.label = "Date format   ",
     .kind = ChoiceField,
     .value = &printSettings.dateFormat,
     .routine = helpOnly<DateFormatHelp>,
     .row = 6,
     .column = 42,
     .width = 5,
     .lastChoice = 2,
     .choices = DateFormatChoices.data()},
    {.label = "File labels   ",
     .kind = ChoiceField,
     .value = &printSettings.fileLabels,
     .routine = helpOnly<FileLabelsHelp>,
     .row = 7,
     .column = 42,
     .width = 4,
     .lastChoice = 2,
     .choices = FileLabelsChoices.data()},
    {.label = "Contents      ",
     .kind = YesNoField,
     .value = &printSettings.contents,
     .routine = helpOnly<ContentsHelp>,
     .row = 8,
     .column = 42,
     .width = 3},
    {.label = "Title               ",
     .text = printSettings.title,
     .routine = helpOnly<TitleHelp>,
     .row = 9,
     .column = 2,
     .width = 40},
    {.label = "Heading             ",
     .text = printSettings.headingFormat,
     .routine = headingRoutine,
     .row = 13,
     .column = 2,
     .width = HeadingFormatLength},
    {.label = "Footer              ",
     .text = printSettings.footerFormat,
     .routine = footerRoutine,
     .row = 14,
     .column = 2,
     .width = HeadingFormatLength},
    {.label = "Printer queue       ",
     .kind = ChoiceField,
     .value = &queueIndex,
     .routine = helpOnly<QueueHelp>,
     .row = 11,
     .column = 2,
     .width = 40,
     .choices = queueChoices.data()},
};

// A variable, not a function: offerQueues calls through it at each opening, so a lister assigned
// before then supplies the queues.
QueueLister listPrintQueues = printQueueNames;

// The position in the array is the key's place on the bar, so the empty entries must stay to keep
// SaveDefaults fifth and Accept tenth. SaveDefaults acts while the form is still open, when
// printSettings already holds the edits but printQueue has not yet taken the chosen queue.
KeyBar ListingSettingsKeys = {{
    {.label = "Help", .enabled = 1},
    {.label = "Back", .enabled = 1},
    {},
    {},
    {.label = "SaveDefaults", .enabled = 1, .action = saveDefaults},
    {},
    {},
    {},
    {},
    {.label = "Accept", .enabled = 1},
}};

// Quitting puts back all of printSettings, including fields already left with good values.
// printQueue needs no backup, since it is assigned only after the form ends some other way.
void editListingSettings() {
  const PrintSettings backup = printSettings;
  // The copy outlives the form, so it is loaded afresh here; otherwise the page could open with a
  // number left from an earlier visit.
  tabWidthNumber = printSettings.tabWidth;
  offerQueues(ListingSettingsForm[ListingSettingsFieldCount - 1]);  // the last field
  if (runForm(ListingSettingsForm, ListingSettingsFieldCount, ListingSettingsKeys, drawListingScreen) ==
      FormQuit) {
    printSettings = backup;
  } else {
    // Entry 0 is stored as an empty name, never as the words "(default)", because an empty
    // printQueue is what offerQueues reads as no queue chosen.
    printQueue = queueIndex == 0 ? "" : queueNames[static_cast<std::size_t>(queueIndex)];
  }
}

}  // namespace vellip
