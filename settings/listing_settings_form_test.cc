/*
 * Drives the listing page as a user would, starting from the print settings form. Apart from the
 * table check, each test hands run() a script of key presses and checks; the checks read the drawn
 * screen and the global settings at that point of the script. SetUp resets the shared settings,
 * but not printQueue, so the queue test, which changes it, ends with it empty again. The scripts
 * count Tabs, so they depend on the order of the fields in the form table: a field added or moved
 * there shifts the keys of several tests.
 */
#include "settings/listing_settings_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "forms/form_editor.h"
#include "forms/text_screen.h"
#include "records/configuration_file.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "settings/print_settings_form.h"
#include "testing/form_table_check.h"
#include "testing/scripted_backend.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using namespace vellip::testing;

// The whole row as UTF-8. A substr of it counts bytes, which are columns only where the text is
// ASCII, as on the message row and the key bar.
std::string row(int r) {
  return textScreen().rowText(r);
}

// The print settings form, from which F4 opens the page.
class ListingPage : public ::testing::Test {
 protected:
  // The settings are globals that outlive a test, so each one starts from the initial record and
  // the built-in options, whatever the test before it chose.
  void SetUp() override {
    printSettings = initialPrintSettings();
    printOptions = BuiltInOptions;
    fillOptionChoices();
    // F5 writes the configuration file; this path keeps that write inside the test's own temporary
    // directory.
    configurationFile = dir / "VELLIP.CFG";
    // saveDefaults sets saveSettingsRequest to 1, so both requests start at 0 and none carries
    // over from an earlier test.
    saveOptionsRequest = saveSettingsRequest = 0;
    listPrintQueues = [] { return std::vector<std::string>{}; };  // the machine's spooler is not asked
  }
  // Runs the print settings form, not the page itself, so a script must open the page with F4 and,
  // once back on the form, end with an F2 that quits it.
  void run(Script script) {
    // The scripted screen has to exist before runForm, which reads its keys and draws on it.
    ScriptedScreen screen(std::move(script));
    runForm(PrintSettingsForm, PrintSettingsFieldCount, PrintSettingsKeys, drawPrintSettingsScreen);
    // Checks run only when the script reaches them. If the form closed early, the rest would be
    // skipped without a failure; this line catches that.
    EXPECT_TRUE(screen.backend.finished());
  }
  // GoogleTest builds a new fixture for each test, so no test sees a configuration file saved by
  // another.
  TempDir dir;
};

TEST_F(ListingPage, TableKeepsThePromisesOfAForm) {
  // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
  // problems found.
  EXPECT_EQ(formTableProblems(ListingSettingsForm, ListingSettingsFieldCount, ListingSettingsKeys),
            std::vector<std::string>{});
}

// Changes one field after another with Right, which moves a choice one step on: No becomes Yes for
// the line numbers, Yes becomes No for the terminal colours. The six Tabs in a row go from
// Terminal colours past Highlighting, Language, Sheet count, Date format and File labels to
// Contents.
TEST_F(ListingPage, F4ShowsThePageWhoseF10TakesTheChangesBack) {
  run({key("F4"),
       check([] {
         EXPECT_EQ(rowPart(1, 28, 23), "─VELLIP 3.1 - Listings─");
         EXPECT_EQ(rowPart(3, 1, 23), "Line numbers        No ");
         EXPECT_EQ(rowPart(4, 1, 32), "Mark split lines    With numbers");
         EXPECT_EQ(rowPart(5, 1, 32), "Split lines at      Column width");
         EXPECT_EQ(rowPart(6, 1, 22), "Tab width           8 ");
         EXPECT_EQ(rowPart(7, 1, 23), "Terminal colours    Yes");
         EXPECT_EQ(rowPart(8, 41, 17), "Contents      No ");
         EXPECT_EQ(rowPart(9, 1, 20), "Title               ");
         EXPECT_EQ(rowPart(11, 1, 29), "Printer queue       (default)");
         EXPECT_EQ(row(25).substr(0, 54), "F1 Help F2 Back F5 SaveDefaults F10 Accept            ");
       }),
       key("F1"),
       check([] { EXPECT_EQ(rowPart(19, 1, 44), "Yes: each line starts with its number in its"); }),
       key("Right"),
       key("Tab"),
       key("Right"),
       key("Tab"),
       key("Right"),
       key("Tab"),
       key("C-Y"),
       text("4"),
       key("Tab"),
       key("Right"),
       key("Tab"),
       key("Tab"),
       key("Tab"),
       key("Tab"),
       key("Tab"),
       key("Tab"),
       key("F1"),
       check([] { EXPECT_EQ(rowPart(19, 1, 48), "Yes: a contents sheet after the last sheet lists"); }),
       key("Right"),
       key("Tab"),
       text("Build \u00e9"),
       key("F10"),
       check([] {
         EXPECT_EQ(rowPart(2, 1, 6), "Print ");  // the print settings form again
         EXPECT_EQ(printSettings.lineNumbers, 1);
         EXPECT_EQ(printSettings.wrapMark, MarkAlways);
         EXPECT_EQ(printSettings.splitAt, AtWords);
         EXPECT_EQ(printSettings.tabWidth, 4);
         EXPECT_EQ(printSettings.terminalLooks, 0);
         EXPECT_EQ(printSettings.contents, 1);
         // The é is typed and stored as UTF-8, unlike the file list's names, which nameOnDisk
         // converts from code page 437.
         EXPECT_STREQ(printSettings.title, "Build \u00e9");
       }),
       key("F2")});
}

// Three Tabs lead from Line numbers to Tab width, where C-Y clears the 8 before 17 is typed. The
// refused F10 leaves the page open, so two F2 follow: one for the page, one for the form.
TEST_F(ListingPage, ATabWidthOutOfRangeIsRefused) {
  run({key("F4"), key("Tab"), key("Tab"), key("Tab"), key("C-Y"), text("17"), key("F10"),
       check([] { EXPECT_EQ(row(24).substr(0, 30), "Hey! The tab width is 1 to 16."); }), key("F2"),
       key("F2")});
  // The refused 17 never reached the settings; the initial width of 8 still stands.
  EXPECT_EQ(printSettings.tabWidth, 8);
}

TEST_F(ListingPage, F2LeavesTheSettingsAsTheyWereAndF5SavesThem) {
  // The second visit presses Right once again and ends at Yes, which also shows that the page
  // opened from the unchanged No and not from the abandoned edit.
  run({key("F4"), key("Right"), key("F2"), check([] { EXPECT_EQ(printSettings.lineNumbers, 0); }), key("F4"),
       key("Right"), key("F5"), key("Enter"), key("F10"), key("F2")});
  EXPECT_EQ(printSettings.lineNumbers, 1);
  // Puts the line numbers back to 0, so that the 1 expected below can only come from the file.
  printSettings = initialPrintSettings();
  readConfiguration(configurationFile);
  EXPECT_EQ(printSettings.lineNumbers, 1);  // saved in the listing block
}

// The headings' fields stand in the right-hand column and as two rows across the page, the column
// before the title in the order of Tab and the rows after it; a heading with a field that does not
// exist is refused as F10 leaves.
TEST_F(ListingPage, TheHeadingsFieldsAreEditedAndAnUnknownFieldIsRefused) {
  auto tabs = [](int count) {
    Script keys;
    for (int i = 0; i < count; ++i) keys.push_back(key("Tab"));
    return keys;
  };
  Script script = {key("F4"), check([] {
                     EXPECT_EQ(rowPart(5, 41, 17), "Sheet count   No ");
                     EXPECT_EQ(rowPart(6, 41, 19), "Date format   US   ");
                     EXPECT_EQ(rowPart(7, 41, 18), "File labels   Auto");
                     EXPECT_EQ(rowPart(13, 1, 20), "Heading             ");
                     EXPECT_EQ(rowPart(14, 1, 20), "Footer              ");
                     // The field's blanks, two spaces and the border fill the 60 columns compared,
                     // so this holds only while HeadingFormatLength is 57.
                     EXPECT_EQ(rowPart(13, 20, 60), std::string(HeadingFormatLength, ' ') + "  \u2502");
                   })};
  // Joins the parts into one flat script. The seven Tabs pass the five fields on the left,
  // Highlighting and Language, and stop on Sheet count.
  for (Script part :
       {tabs(7),
        Script{key("Right"),
               key("F1"),
               check([] {
                 EXPECT_EQ(rowPart(5, 55, 3), "Yes");
                 EXPECT_EQ(rowPart(19, 1, 42), "Yes: the heading's sheet number reads \"she");
               }),
               key("Tab"),
               key("Right"),
               key("Right"),
               key("F1"),
               check([] {
                 EXPECT_EQ(rowPart(6, 55, 5), "Local");
                 EXPECT_EQ(rowPart(19, 1, 45), "How the headings write dates: US is MM/DD/YY,");
               }),
               key("Tab"),
               key("Left"),
               key("F1"),
               check([] {
                 EXPECT_EQ(rowPart(7, 55, 4), "Off ");
                 EXPECT_EQ(rowPart(21, 1, 47), "PostScript pages, not on a printer's own codes.");
               }),
               key("Tab"),
               key("Tab"),
               key("Tab"),
               text("%N %q"),
               key("F1"),
               check([] { EXPECT_EQ(rowPart(19, 1, 45), "Your own heading: %n name, %N base name, %d %"); }),
               key("Tab"),
               check([] {
                 // Tab reports the unknown field but still moves on: the text typed next lands in
                 // the footer. Only F10 holds the user back.
                 EXPECT_EQ(row(24).substr(0, 70),
                           "Hey! Unknown field %q; the fields are %n %N %d %t %D %T %s %S %i %%.  ");
               }),
               text("%i\u00e9 %%"),
               key("F10"),
               check([] {
                 EXPECT_EQ(rowPart(24, 0, 23), "Hey! Unknown field %q; ");  // the page again, on the heading
               }),
               key("C-Y"),
               text("%N p. %s of %S"),
               key("F10"),
               check([] {
                 EXPECT_EQ(printSettings.sheetCount, 1);
                 EXPECT_EQ(printSettings.dateFormat, LocalDates);
                 EXPECT_EQ(printSettings.fileLabels, LabelsOff);
                 EXPECT_STREQ(printSettings.headingFormat, "%N p. %s of %S");
                 // The footer was typed before F10 was refused, and only the heading was typed
                 // again, so a refusal keeps what the other fields hold.
                 EXPECT_STREQ(printSettings.footerFormat, "%i\u00e9 %%");
               }),
               key("F2")}})
    script.insert(script.end(), part.begin(), part.end());
  run(std::move(script));
}

// Highlighting and Language head the right-hand column, after the left one in the order of the
// fields; each has its help, and F10 takes them.
TEST_F(ListingPage, HighlightingAndLanguageStandBesideTheListingSettings) {
  // Five Tabs pass the left column and reach Highlighting, the sixth field, where Right steps from
  // Auto to Mono.
  run({key("F4"), check([] {
         EXPECT_EQ(rowPart(3, 41, 20), "Highlighting  Auto  ");
         EXPECT_EQ(rowPart(4, 41, 14), "Language      ");
         EXPECT_EQ(rowPart(3, 1, 23), "Line numbers        No ");  // the left column as it was
       }),
       key("Tab"), key("Tab"), key("Tab"), key("Tab"), key("Tab"), key("F1"),
       check([] { EXPECT_EQ(rowPart(19, 1, 42), "Source files by their language: Mono draws"); }),
       key("Right"), check([] { EXPECT_EQ(rowPart(3, 55, 6), "Mono  "); }), key("Tab"), text("Python"),
       key("F1"), check([] { EXPECT_EQ(rowPart(19, 1, 34), "The language of every file (vellip"); }),
       key("F10"), check([] {
         EXPECT_EQ(printSettings.highlight, MonoHighlight);
         EXPECT_STREQ(printSettings.language, "Python");
       }),
       key("F2")});
}

// The queues the page offers, as a machine with two would list them.
std::vector<std::string> twoQueues() {
  return {"office", "lab"};
}

// The page offers "(default)" and the machine's queues, read as it opens; F10 takes the choice for
// the run, F2 leaves it.
TEST_F(ListingPage, ThePrinterQueueIsChosenAmongTheMachinesQueues) {
  // Set before run(), because the page asks for the queues as it opens. S-Tab on the first field
  // wraps round to the last, the printer queue, and Right goes from (default) to office to lab,
  // then round to (default) again.
  listPrintQueues = twoQueues;
  run({key("F4"), check([] { EXPECT_EQ(rowPart(11, 1, 29), "Printer queue       (default)"); }), key("S-Tab"),
       key("F1"), check([] {
         EXPECT_EQ(rowPart(19, 1, 46), "The print queue 'Printer' sends to, among this");
         EXPECT_EQ(rowPart(20, 1, 46), "machine's queues.  (default): LPDEST, PRINTER,");
         EXPECT_EQ(rowPart(21, 1, 44), "else the default printer.  -P QUEUE sets it.");
       }),
       key("Right"), check([] { EXPECT_EQ(rowPart(11, 21, 9), "office   "); }), key("Right"),
       check([] { EXPECT_EQ(rowPart(11, 21, 9), "lab      "); }), key("F10"),
       check([] { EXPECT_EQ(printQueue, "lab"); }), key("F4"),
       check([] { EXPECT_EQ(rowPart(11, 21, 9), "lab      "); }), key("S-Tab"), key("Right"),
       check([] { EXPECT_EQ(rowPart(11, 21, 9), "(default)"); }), key("F2"),
       check([] { EXPECT_EQ(printQueue, "lab"); }), key("F2")});
  // A queue that -P named stands among them though the spooler does not list it; with no queue
  // listed the page offers it and "(default)".
  printQueue = "remote";
  listPrintQueues = [] { return std::vector<std::string>{}; };  // the spooler does not answer
  run({key("F4"), check([] { EXPECT_EQ(rowPart(11, 21, 9), "remote   "); }), key("S-Tab"), key("Right"),
       check([] { EXPECT_EQ(rowPart(11, 21, 9), "(default)"); }), key("Right"),
       check([] { EXPECT_EQ(rowPart(11, 21, 9), "remote   "); }), key("Left"), key("F10"), key("F2")});
  // Left went from remote back to (default), which is stored as an empty queue name.
  EXPECT_EQ(printQueue, "");
}

}  // namespace
}  // namespace vellip
