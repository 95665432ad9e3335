/*
 * Runs the option editor against a scripted screen and checks what it shows, what it leaves in the
 * global option table and settings, and what it writes to disk. A test hands over a script of
 * keys, clicks, typed text and checks; the checks run in the middle of the script, while the form
 * is still open. Some tests run the form alone, where changes stay in the table even after F2, and
 * others run the whole editor with its backup and its save. Because the options, the settings and
 * the form table are globals, they are put back to known values before a test starts.
 */
#include "options/option_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "forms/form_editor.h"
#include "forms/text_screen.h"
#include "records/configuration_file.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "testing/form_table_check.h"
#include "testing/scripted_backend.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using namespace vellip::testing;

// On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
// empty string.
std::string row(int r) {
  std::string text = textScreen().rowText(r);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}
// The text of a row from a column on, trailing blanks removed.
std::string rowFrom(int r, int column) {
  // Columns are counted from 1 here, as in click and cell, while rowPart counts from 0, hence the
  // - 1.
  std::string text = rowPart(r, column - 1);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}
std::string message() {
  return row(24);
}
// The value shown by a field of the editor, which starts in column 17, without trailing blanks.
std::string shownValue(int r, int width) {
  // The width stops the text at the end of the field, so that whatever stands to its right is not
  // taken for part of the value.
  std::string text = rowPart(r, 16, width);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Compares the encoded records instead of the members one by one, so a new member is covered as
// soon as the encoding includes it.
bool sameTable(const PrintOptionTable& a, const PrintOptionTable& b) {
  for (int n = 0; n < OptionCount; ++n) {
    if (encodePrintOption(a[n]) != encodePrintOption(b[n])) return false;
  }
  return true;
}

// A click on the value of a field of the editor: fields start in column 17.
ScriptStep onField(int row) {
  return click(row, 17);
}

// Offers two ways in: runEditor gives back how the form ended and leaves its changes in
// printOptions, so a test can look at values that F2 would otherwise undo; edit goes through
// editOptions and is judged by the globals and the file it leaves.
class OptionEditor : public ::testing::Test {
 protected:
  // Tests that loop over cases also call this directly, since a case run through runEditor leaves
  // its typed values in the table for the next one.
  void SetUp() override {
    printOptions = BuiltInOptions;
    printSettings = initialPrintSettings();
    fillOptionChoices();
    saveOptionsRequest = saveSettingsRequest = 0;
    // Field 12 is the vertical gap, shown for four columns only. The flag lives in the shared form
    // table, so a test that ended on a four-column option would otherwise leave it set.
    OptionForm[12].visible = 0;
    // Saves go into the temporary directory and not to a real configuration file.
    configurationFile = dir / "VELLIP.CFG";
  }
  // Runs the editor's form alone (no backup, no save) over option n.
  int runEditor(int n, Script script) {
    printSettings.optionNumber = static_cast<std::int16_t>(n);
    // Must follow the change of optionNumber: the form's value pointers and setupLines would
    // otherwise still belong to the option bound before.
    bindOptionForm();
    ScriptedScreen screen(std::move(script));
    int result = runForm(OptionForm, OptionFieldCount, OptionKeys, drawOptionScreen);
    // A form that closes too early leaves steps of the script unused, and their checks would be
    // skipped without notice.
    EXPECT_TRUE(screen.backend.finished());
    return result;
  }
  // Runs the whole editor as F6 does.
  void edit(int n, Script script) {
    printSettings.optionNumber = static_cast<std::int16_t>(n);
    ScriptedScreen screen(std::move(script));
    editOptions();
    EXPECT_TRUE(screen.backend.finished());
  }
  TempDir dir;
};

TEST_F(OptionEditor, TableKeepsThePromisesOfAForm) {
  // The table's value pointers are set by the binding, so it comes before the check of the table.
  bindOptionForm();
  EXPECT_EQ(formTableProblems(OptionForm, OptionFieldCount, OptionKeys), std::vector<std::string>{});
}

TEST_F(OptionEditor, ScreenShowsTheOptionItsNoteItsFieldsAndKeys) {
  // The comparisons cut the row to the length of the expected text, because other things may stand
  // further right in the same row.
  runEditor(1, {check([] {
                  EXPECT_EQ(rowFrom(2, 12).substr(0, 9), "Option #1");
                  EXPECT_EQ(rowFrom(5, 5).substr(0, 45), R"(Enter ASCII codes as: \xxx, backslash as: \\.)");
                  EXPECT_EQ(textScreen().cell(5, 5).textColor, 7);
                  EXPECT_EQ(textScreen().cell(2, 12).background, 0);
                  EXPECT_EQ(rowFrom(3, 2).substr(0, 32), "Option name    FX, 4 pages/sheet");
                  EXPECT_EQ(rowFrom(7, 2).substr(0, 39), R"(Printer setup  \027!\005\027A\005\027S1)");
                  EXPECT_EQ(rowFrom(12, 2).substr(0, 16), "No. columns    4");
                  EXPECT_EQ(rowFrom(16, 2).substr(0, 16), "Vertical gap   8");
                  EXPECT_EQ(row(25),
                            "F1 Help F2 AbortEdit F5 Previous F6 Next F7 Copy F9 Shell F10 Save,Return");
                }),
                key("F1"), check([] {
                  // The form opens on the option name, so F1 explains that field first; after the
                  // click on row 4 the same key explains the printer name.
                  EXPECT_EQ(rowFrom(19, 2).substr(0, 44), "This description is the title of the option.");
                }),
                onField(4), key("F1"), check([] {
                  EXPECT_EQ(rowFrom(19, 2).substr(0, 46), "Describes your printer, and a little about the");
                  EXPECT_EQ(rowFrom(20, 2).substr(0, 12), "font printed");
                }),
                key("F2")});
}

TEST_F(OptionEditor, NextAndPreviousWrapAround) {
  // The steps run 9, 0, 9, 8: F6 wraps upwards, the first F5 wraps back, and the second is a plain
  // step down.
  runEditor(9, {key("F6"), check([] { EXPECT_EQ(rowFrom(2, 12).substr(0, 9), "Option #0"); }), key("F5"),
                check([] { EXPECT_EQ(rowFrom(2, 12).substr(0, 9), "Option #9"); }), key("F5"), key("F2")});
  EXPECT_EQ(printSettings.optionNumber, 8);
  // The form must follow the number: field 9 has to point into option 8, or typing would change
  // another option. std::get throws if the field holds a pointer of another type.
  EXPECT_EQ(std::get<std::int32_t*>(OptionForm[9].value), &printOptions[8].sheetWidth);
}

TEST_F(OptionEditor, FourColumnsShowTheVerticalGapAtOnce) {
  // The checks come straight after the arrow keys, with no Tab between, so the gap has to appear
  // and vanish while the columns field is still current.
  runEditor(0, {onField(12), key("Right"), key("Right"), check([] {
                  EXPECT_EQ(rowFrom(12, 2).substr(0, 16), "No. columns    4");
                  EXPECT_EQ(rowFrom(16, 2).substr(0, 16), "Vertical gap   0");
                }),
                key("Left"), check([] { EXPECT_EQ(rowPart(16, 1, 20), std::string(20, ' ')); }), key("F10")});
  // Hidden again, the gap of 0 is neither checked nor used.
  EXPECT_EQ(printOptions[0].columnsChoice, 1);
  EXPECT_EQ(OptionForm[12].visible, 0);
}

TEST_F(OptionEditor, StepsFromTheVerticalGapToTwoColumnsLeaveTheHiddenField) {
  // Option 1 has four columns, option 2 two: the gap is hidden there, and typing goes into the
  // field before it.
  runEditor(1, {onField(16), key("F6"), check([] {
                  // Background 7 marks the current field, so this shows that it moved from row 16
                  // to row 15.
                  EXPECT_EQ(textScreen().cell(16, 17).background, 0);
                  EXPECT_EQ(textScreen().cell(15, 17).background, 7);
                }),
                text("3"), key("F2")});
  EXPECT_EQ(printOptions[2].verticalGap, BuiltInOptions[2].verticalGap);
  // The typed 3 replaces the old gutter and is not added to its digits.
  EXPECT_EQ(printOptions[2].gutterWidth, 3);
}

TEST_F(OptionEditor, GutterAndGapOutsideOneToFortyBlockSaveAndNext) {
  struct Case {
    int fieldRow;
    const char* typed;
    const char* complaint;  // empty: it passes
  } cases[] = {
      {15, "0", "Gutter must be between 1 and 40."},
      {15, "41", "Gutter must be between 1 and 40."},
      {15, "1", ""},
      {15, "40", ""},
      {16, "0", "Vertical gap must be between 1 and 40."},
      {16, "41", "Vertical gap must be between 1 and 40."},
  };
  // The values sit on both sides of the limits: 0 and 41 are just outside, 1 and 40 are the last
  // that pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SetUp();
    // A std::string, because the checks below join literals to it with +, which two character
    // pointers do not allow.
    std::string complaint = c.complaint;
    if (complaint.empty()) {
      EXPECT_EQ(runEditor(1, {onField(c.fieldRow), text(c.typed), key("F10")}), FormAccepted);
      continue;
    }
    // On leaving a warning; F10 keeps the form open on the field; Next stays on the option.
    EXPECT_EQ(
        runEditor(
            1, {onField(c.fieldRow), text(c.typed), key("Tab"),
                check([&] { EXPECT_EQ(message(), "Hey! " + complaint); }), key("F10"),
                check([&] { EXPECT_EQ(message(), "Hey! " + complaint); }), key("F6"),
                check([&] { EXPECT_EQ(message(), "Hey! " + complaint + "  Press a key to continue."); }),
                key("Esc"), check([] { EXPECT_EQ(rowFrom(2, 12).substr(0, 9), "Option #1"); }), key("F2")}),
        FormQuit);
  }
}

TEST_F(OptionEditor, AColumnTallerThanAThousandLinesIsRefused) {
  // Option 1 has four columns and a vertical gap of 8: (2010 - 8) / 2 = 1001 lines.
  runEditor(1, {onField(14), text("2010"), key("Tab"),
                check([] { EXPECT_EQ(message(), "Hey! Column height too large."); }), onField(13), key("Del"),
                key("Del"), key("Del"), text("40"), key("F10"),
                check([] { EXPECT_EQ(message(), "Hey! Column height too large."); }), key("F2")});
  // The height check also holds the form open when F10 is pressed from the width field in row 13.
  // The refused 2010 is still in the record after F2, since the form writes straight into the
  // option and undoing is left to editOptions.
  EXPECT_EQ(printOptions[1].sheetLength, 2010);
}

TEST_F(OptionEditor, SetupLinesAreJoinedAndShownAgainInTheFirstLine) {
  const std::string first(30, 'a'), second(10, 'b');
  // The two lines make 30 + 10 = 40 characters, which fit into one line of 42, so the next binding
  // shows them all in row 7 and leaves row 8 empty.
  EXPECT_EQ(runEditor(6, {onField(7), text(first), onField(8), text(second), key("F10")}), FormAccepted);
  EXPECT_EQ(std::string(printOptions[6].setupCodes), first + second);
  runEditor(6, {check([&] {
                  EXPECT_EQ(shownValue(7, 42), first + second);
                  EXPECT_EQ(shownValue(8, 42), "");
                }),
                key("F2")});
  // A long text fills three lines of 42.
  std::string codes(100, 'x');
  // The marks are the first characters of the second and third lines (42 and 84), so a split that
  // is off by one shows up. The third line gets the remaining 16 characters.
  codes[42] = '1';
  codes[84] = '2';
  std::strcpy(printOptions[6].setupCodes, codes.c_str());
  bindOptionForm();
  EXPECT_EQ(std::string(setupLines[0]), codes.substr(0, 42));
  EXPECT_EQ(std::string(setupLines[1]), codes.substr(42, 42));
  EXPECT_EQ(std::string(setupLines[2]), codes.substr(84));
}

TEST_F(OptionEditor, TextsAreTrimmedWhenLeavingTheOption) {
  // The doubled backslash types the characters \027, not an escape byte. The blanks around A and B
  // lie at the outer ends of the joined setup text, so AB comes out without a gap.
  runEditor(6, {text("  Mine  "), onField(4), text("   "), onField(6), text(" \\027@ "), onField(7),
                text("  A"), onField(8), text("B  "), onField(10), text(" \\027-1"), key("F6"),
                check([] { EXPECT_EQ(rowFrom(2, 12).substr(0, 9), "Option #7"); }), key("F2")});
  const PrintOption& o = printOptions[6];
  EXPECT_STREQ(o.optionName, "Mine");
  EXPECT_STREQ(o.printerName, "");
  EXPECT_STREQ(o.resetCodes, "\\027@");
  EXPECT_STREQ(o.setupCodes, "AB");
  EXPECT_STREQ(o.underscoreOnCodes, "\\027-1");

  // Arrays, not pointers to literals, because trimBlanks writes into the text it is given.
  char blanks[] = "    ";
  trimBlanks(blanks);
  EXPECT_STREQ(blanks, "");
  char inner[] = " a b ";
  trimBlanks(inner);
  EXPECT_STREQ(inner, "a b");
}

// The option texts stay in code page 437, as VELLIP.CFG keeps them: they show as their characters,
// and a character that code page 437 lacks rings the bell instead of being typed.
TEST_F(OptionEditor, OptionTextsTakeOnlyTheCharactersOfCodePage437) {
  std::strcpy(printOptions[6].printerName, "\x9A");  // Ü
  int bells = 0;
  {
    // Does the work of runEditor by hand, because the bell count has to be read from the backend
    // before the screen goes out of scope.
    printSettings.optionNumber = 6;
    bindOptionForm();
    ScriptedScreen screen({key("C-Y"), text("Caf\u00e9 \u65e5\u03a9"), key("Home"), key("Esc"),
                           text("\x01\x7f"), check([] {
                             EXPECT_EQ(shownValue(3, 32), "Café Ω");
                             EXPECT_EQ(shownValue(4, 25), "Ü");
                           }),
                           key("F2")});
    runForm(OptionForm, OptionFieldCount, OptionKeys, drawOptionScreen);
    bells = screen.backend.bells;
  }
  // In code page 437 é is the byte 82 and Ω is EA; the character between them was dropped without
  // leaving a gap.
  EXPECT_STREQ(printOptions[6].optionName, "Caf\x82 \xEA");
  EXPECT_EQ(bells, 4) << "for the one character that has no code page 437 form and the control keys";
}

TEST_F(OptionEditor, AnEmptyPrinterNameIsAWarningOnly) {
  // Unlike a gutter out of range, the empty name gives its message on Tab but does not stop F10.
  EXPECT_EQ(runEditor(0, {onField(4), key("C-Y"), key("Tab"),
                          check([] { EXPECT_EQ(message(), "Hey! You didn't enter a printer description."); }),
                          key("F10")}),
            FormAccepted);
}

TEST_F(OptionEditor, CopyThenAbortLeavesEveryOptionAsItWas) {
  // Copies over two options, 6 and then 7, so the abort has to restore more than the option on the
  // screen. The digit alone completes the prompt, with no Enter.
  edit(6, {key("F7"), text("1"), check([] { EXPECT_EQ(shownValue(3, 32), "FX, 4 pages/sheet"); }), key("F6"),
           key("F7"), text("0"), key("F2")});
  EXPECT_TRUE(sameTable(printOptions, BuiltInOptions));
  EXPECT_EQ(printSettings.optionNumber, 6);
  EXPECT_EQ(saveOptionsRequest, 0);
}

TEST_F(OptionEditor, CopyTakesTheWholeRecordAndItsSetupLines) {
  // Text typed into a setup line waits in setupLines until it is joined into the record. The copy
  // has to replace those lines too, or a later joining would put the old text over the copied
  // codes.
  runEditor(6, {onField(7), text("typed, not joined"), key("F7"), text("5"), key("F2")});
  EXPECT_EQ(encodePrintOption(printOptions[6]), encodePrintOption(BuiltInOptions[5]));
  EXPECT_EQ(std::string(setupLines[0]), std::string(BuiltInOptions[5].setupCodes).substr(0, 42));
  // Copying an option over itself must leave it unchanged.
  runEditor(3, {key("F7"), text("3"), key("F2")});
  EXPECT_EQ(encodePrintOption(printOptions[3]), encodePrintOption(BuiltInOptions[3]));
}

TEST_F(OptionEditor, CopyPromptIgnoresOtherEventsAndEndsWithoutCopying) {
  for (const char* end : {"F2", "Esc", "Enter"}) {
    SCOPED_TRACE(end);
    SetUp();
    int result =
        runEditor(6, {key("F7"), check([] {
                        EXPECT_EQ(row(23), "Copy info from another printing option to this printing option.");
                        EXPECT_EQ(message(), "COPY Enter the option number to copy from (0 to 9)");
                        EXPECT_EQ(textScreen().cell(24, 1).textColor, 18);
                        EXPECT_EQ(textScreen().cell(24, 6).textColor, 7);
                      }),
                      text("x"), click(3, 17), click(25, 1), key("Down"),
                      check([] { EXPECT_EQ(rowPart(23, 0, 4), "Copy"); }), key(end), check([] {
                        EXPECT_EQ(message(), "");
                        EXPECT_EQ(rowPart(23, 0, 4), "Type");
                      }),
                      key("F2")});
    EXPECT_EQ(result, FormQuit);  // the prompt's F2 left the prompt only
    // The x and the clicks made during the prompt must not have reached the form behind it.
    EXPECT_TRUE(sameTable(printOptions, BuiltInOptions));
  }
}

TEST_F(OptionEditor, SaveKeepsTheOptionShownLastAndAbortTheOneBefore) {
  edit(0, {key("F6"), key("F6"), key("F10"), check([&] {
             EXPECT_EQ(message(), "Hey! Saved in " + dir.path() + "VELLIP.CFG  Press a key to continue.");
           }),
           key("Enter")});
  EXPECT_EQ(printSettings.optionNumber, 2);
  std::string file = readFile(dir / "VELLIP.CFG");
  ASSERT_EQ(file.size(), ConfigurationFileSize + ListingBlockSize);
  // The byte at offset 2 tells whether the file holds the options.
  EXPECT_EQ(file[2], 1);  // the options are stored
  EXPECT_EQ(file[4], 0);
  EXPECT_EQ(saveOptionsRequest, 0);

  printSettings.optionNumber = 0;
  edit(0, {key("F6"), key("F6"), key("F2")});
  EXPECT_EQ(printSettings.optionNumber, 0);
}

TEST_F(OptionEditor, AFailedSaveKeepsTheChangesAndTheRequest) {
  dir.write("missing", "");  // a file where the directory would be made
  configurationFile = dir / "missing/VELLIP.CFG";
  // C-Y empties the name first, so that the record ends up with Kept alone.
  edit(3, {key("C-Y"), text("Kept"), key("F10"), check([&] {
             EXPECT_EQ(message().substr(0, 19), "Hey! Cannot create ");
             EXPECT_NE(message().find("/missing/VELLIP.CFG  Press a key to continue."), std::string::npos);
           }),
           key("Enter")});
  EXPECT_STREQ(printOptions[3].optionName, "Kept");
  // The request stays set after the failure, while a successful save leaves it at 0; it records
  // that the changed options are not yet on disk.
  EXPECT_EQ(saveOptionsRequest, 1);
}

}  // namespace
}  // namespace vellip
