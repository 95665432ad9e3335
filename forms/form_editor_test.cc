/*
 * Drives the form loop with scripted keys and clicks and compares the text grid, the cursor, the
 * bells and the values left in the form's variables. Sessions that differ only in input, result
 * and final values are rows of one parameterized test; tests of the screen halfway put check steps
 * between the keys, which see the grid after the keys before them have been acted on and drawn.
 * The shared test form keeps its values in globals, so tests that run it reset it first and make
 * the scripted screen before starting the loop. A two-field form with recording routines shows the
 * order of calls, and the last tests turn to the checker of form tables.
 */
#include "forms/form_editor.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/input_events.h"
#include "forms/text_screen.h"
#include "testing/form_table_check.h"
#include "testing/scripted_backend.h"
#include "testing/test_form_table.h"
#include "text/utf8.h"

namespace vellip {
namespace {

using namespace vellip::testing;
namespace tf = vellip::testform;

// The length counts cells, not bytes, so a caller with wide or multibyte text passes its
// textWidth.
std::string rowAt(int row, int column, int length) {
  return textScreen().rowText(row, column, length);
}

// Expects the backend to report its script finished as well as answering the result: a form that
// returned early, with keys left over, must not pass on its result alone.
int runTestForm(ScriptedScreen& screen) {
  int result = runForm(tf::fields, tf::FieldCount, tf::keys, tf::drawPage);
  EXPECT_TRUE(screen.backend.finished());
  return result;
}

// One row of the parameterized test. `expect` runs after the form has returned, so it looks at the
// form's variables and not at a screen in the middle of editing.
struct Session {
  const char* name;
  Script script;
  int result;
  std::function<void()> expect;
};

// A session shows in test names and messages by its name.
void PrintTo(const Session& session, std::ostream* out) {
  *out << session.name;
}

class FormSession : public ::testing::TestWithParam<Session> {};

// The reset comes before the run because drawForm writes a number field's text from its variable,
// and the session before has left its own values there.
TEST_P(FormSession, EndsWithTheValuesTyped) {
  tf::reset();
  ScriptedScreen screen(GetParam().script);
  EXPECT_EQ(runTestForm(screen), GetParam().result);
  GetParam().expect();
}

// One letter for each of the name field's 20 cells. After the last letter the cursor stays on it,
// at index 19, because typeCharacter moves on only while the next position is inside the field.
const std::string Twenty = "abcdefghijklmnopqrst";

// In the overwrite session the cursor stays at index 19 after the t, so u replaces t and v
// replaces u. Colour starts at 0, and one step gives 1; the next passes the empty entry 2 and
// gives 3. After Ctrl-Y the first F10 fails on the empty name and stays in the form, so Z is typed
// there and the second F10 accepts. The click at column 36 lies on the F10 label of the key bar,
// which starts at column 35.
INSTANTIATE_TEST_SUITE_P(
    Sessions, FormSession,
    ::testing::Values(
        Session{
            "TypeAndAccept", {text("Bob"), key("F10")}, FormAccepted, [] { EXPECT_STREQ(tf::name, "Bob"); }},
        Session{"InsertIntoFullFieldDropsLast",
                {text(Twenty), key("Home"), key("Ins"), text("X"), key("F10")},
                FormAccepted,
                [] { EXPECT_STREQ(tf::name, "Xabcdefghijklmnopqrs"); }},
        Session{"OverwriteAtLastCellReplacesIt",
                {text(Twenty + "uv"), key("F10")},
                FormAccepted,
                [] { EXPECT_STREQ(tf::name, "abcdefghijklmnopqrsv"); }},
        Session{"DeleteBackspaceAndCtrlY",
                {text("abcd"), key("Home"), key("Del"), key("End"), key("BS"), key("F10")},
                FormAccepted,
                [] { EXPECT_STREQ(tf::name, "bc"); }},
        Session{"CtrlYEmptiesSoTheFinalCheckHolds",
                {text("abc"), key("C-Y"), key("F10"), text("Z"), key("F10")},
                FormAccepted,
                [] { EXPECT_STREQ(tf::name, "Z"); }},
        Session{"BlankOverThirdDigitEndsTheNumber",
                {text("A"), key("Tab"), text("1234"), key("Home"), key("Right"), key("Right"), text(" "),
                 key("F10")},
                FormAccepted,
                [] {
                  // The blank replaces the 3, giving "12 4". The next drawField reads digits up to
                  // the blank, which makes 12, and writeNumber puts "12" back, so the 4 is gone
                  // from the text too.
                  EXPECT_EQ(tf::count, 12);
                  EXPECT_STREQ(tf::countText, "12");
                }},
        Session{"BackspaceOnTheOnlyDigitLeavesZero",
                {text("A"), key("Tab"), key("End"), key("BS"), key("F10")},
                FormAccepted,
                [] {
                  // Backspace leaves an empty text, which readNumber takes as 0, and writeNumber
                  // then shows that 0; a number field is not left blank.
                  EXPECT_EQ(tf::count, 0);
                  EXPECT_STREQ(tf::countText, "0");
                }},
        Session{"ChoiceStepsOverEmptyEntriesAndWraps",
                {text("A"), key("Tab"), key("Tab"), key("Right"), key("Right"), key("Right"), key("Left"),
                 key("F10")},
                FormAccepted,
                [] { EXPECT_EQ(tf::colour, 3); }},
        Session{"YesNoTakesLettersAndPlusMinus",
                {text("A"), key("S-Tab"), text("y"), text("-"), text("+"), key("F10")},
                FormAccepted,
                [] { EXPECT_EQ(tf::sure, 1); }},
        Session{"ControlKeysTypeNothing",  // Esc on the field, Esc after the help, Ctrl-A, DEL
                {text("utf8mix.txt"), key("Home"), key("Esc"), key("F1"), key("Esc"), text("\x01\x7f"),
                 key("End"), key("Esc"), key("F10")},
                FormAccepted,
                [] { EXPECT_STREQ(tf::name, "utf8mix.txt"); }},
        Session{"LettersDoNothingInANumberField",
                {text("A"), key("Tab"), text("x"), key("F10")},
                FormAccepted,
                [] { EXPECT_EQ(tf::count, 7); }},
        Session{
            "BothButtonsQuit", {text("A"), bothClick(10, 10)}, FormQuit, [] { EXPECT_STREQ(tf::name, "A"); }},
        Session{"F2Quits", {key("F2")}, FormQuit, [] {}},
        Session{"ClickOnKeyBarAcceptsAndPressesAreDropped",
                {text("A"), press(5, 10), click(25, 36)},
                FormAccepted,
                [] {}},
        Session{"ClickSelectsThenSecondClickSteps",
                {text("A"), click(7, 12), click(7, 12, RightButton), click(7, 12, RightButton), key("F10")},
                FormAccepted,
                [] { EXPECT_EQ(tf::colour, 3); }}),
    [](const auto& p) { return std::string(p.param.name); });

// A label is 7 on 0, a value 15 on 0, and the current field's value 0 on 7. The blank at column 13
// is the last of the five value cells that start at column 9: the highlight covers the whole
// width, not just the digit.
TEST(FormEditor, DrawsLabelsValuesPromptAndKeyBarInTheirColours) {
  tf::reset();
  ScriptedScreen screen({text("Bob"), key("Tab"), check([] {
                           const TextScreen& s = textScreen();
                           EXPECT_EQ(rowAt(3, 3, 8), "Name Bob");
                           EXPECT_EQ(s.cell(3, 3), (ScreenCell{'N', 7, 0}));
                           EXPECT_EQ(s.cell(3, 8), (ScreenCell{'B', 15, 0}));
                           EXPECT_EQ(s.cell(5, 9), (ScreenCell{'7', 0, 7}));
                           EXPECT_EQ(s.cell(5, 13), (ScreenCell{' ', 0, 7}));
                           // The prompt takes 33 cells and the 47 blanks fill the row to column
                           // 80, including columns 78 to 80, where INS would stand.
                           EXPECT_EQ(rowAt(23, 1, 80),
                                     "Type a number.  Then press ENTER." + std::string(47, ' '));
                           EXPECT_EQ(rowAt(25, 1, 45), "F1 Help F2 Quit F3 Alert F4 Shell F10 Accept ");
                           EXPECT_EQ(s.cell(25, 35), (ScreenCell{'F', 0, 7}));
                           EXPECT_EQ(s.cell(25, 38), (ScreenCell{' ', 7, 0}));
                           // Entering a field puts the cursor at its first character, here column
                           // 9, and not after the 7.
                           EXPECT_EQ(s.textRow(), 5);
                           EXPECT_EQ(s.textColumn(), 9);
                         }),
                         key("Ins"), key("Tab"), check([] {
                           // Insert mode belongs to the run and not to a field, so it is still on
                           // after Tab, even in a choice field that has no use for it.
                           EXPECT_EQ(rowAt(23, 78, 3), "INS");
                           EXPECT_EQ(rowAt(23, 1, 14), "Change with th");
                         }),
                         key("F2")});
  EXPECT_EQ(runTestForm(screen), FormQuit);
  EXPECT_EQ(textScreen().cell(5, 9), (ScreenCell{'7', 15, 0}));  // unhighlighted on return
}

// The prompt row holds nothing of a longer prompt before it: F10 on the yes/no field goes to the
// empty name with a message, which keeps the rows as they are.
TEST(FormEditor, AShorterPromptBlanksTheRestOfThePromptRow) {
  tf::reset();
  ScriptedScreen screen({key("S-Tab"), key("F10"), check([] {
                           // The yes/no prompt takes 68 cells with its ending and this one 59, so
                           // without the padding nine cells of the old one would remain.
                           EXPECT_EQ(rowAt(23, 1, 80),
                                     "Type a response (Press Ctrl-Y to clear).  Then press ENTER." +
                                         std::string(21, ' '));
                         }),
                         key("F2")});
  EXPECT_EQ(runTestForm(screen), FormQuit);
}

// The failed check leaves its message in the run and makes the name the target. The next round of
// the loop moves there, then shows the message and rings once; a message from AfterEvent would be
// shown without the bell.
TEST(FormEditor, FinalCheckStopsOnTheFailingFieldWithTheBell) {
  tf::reset();
  ScriptedScreen screen({key("Tab"), key("Tab"), key("F10"), check([] {
                           const TextScreen& s = textScreen();
                           EXPECT_EQ(rowAt(24, 1, 24), "Hey! Please type a name.");
                           // Only "Hey! " blinks, in columns 1 to 5; the message follows from
                           // column 6 in the normal colours.
                           EXPECT_EQ(s.cell(24, 1), (ScreenCell{'H', 18, 0}));
                           EXPECT_EQ(s.cell(24, 6), (ScreenCell{'P', 7, 0}));
                           EXPECT_EQ(s.cell(3, 8), (ScreenCell{' ', 0, 7}));  // name current
                         }),
                         key("F2")});
  int bellsBefore = screen.backend.bells;
  EXPECT_EQ(runTestForm(screen), FormQuit);
  EXPECT_EQ(screen.backend.bells - bellsBefore, 1);
}

// Leave can judge the 500 because drawField reads the text into the variable after each digit,
// before Tab arrives. A message from Leave does not stop changeField: it only keeps the help,
// prompt and message rows from being blanked.
TEST(FormEditor, LeaveWarnsWithTheBellButTheMoveHappens) {
  tf::reset();
  ScriptedScreen screen({key("Tab"), text("500"), key("Tab"), check([] {
                           EXPECT_EQ(rowAt(24, 1, 19), "Hey! That is a lot.");
                           EXPECT_EQ(textScreen().cell(7, 10), (ScreenCell{'R', 0, 7}));
                         }),
                         key("F2")});
  EXPECT_EQ(runTestForm(screen), FormQuit);
  EXPECT_EQ(screen.backend.bells, 1);
  EXPECT_EQ(tf::count, 500);
}

TEST(FormEditor, BellsForKeysThatDoNotFitTheField) {
  tf::reset();
  // Backspace at the start, Ctrl-Y in a number, Y in a choice, Ins in a yes/no field; the left
  // arrow at the start rings nothing.
  ScriptedScreen screen({key("Left"), key("BS"), key("Tab"), key("C-Y"), key("Tab"), text("Y"), key("Tab"),
                         key("Ins"), key("PgUp"), key("F2")});
  EXPECT_EQ(runTestForm(screen), FormQuit);
  // The four are BS, Ctrl-Y, Y and Ins. PgUp is neither in a table of events nor among the editing
  // keys that actOnEvent rings for, so it passes silently.
  EXPECT_EQ(screen.backend.bells, 4);
}

TEST(FormEditor, HelpFillsTheHelpArea) {
  tf::reset();
  ScriptedScreen screen({key("F1"), check([] {
                           // The 10 characters and 43 blanks are the 53 cells of a help line; the
                           // two blanks after them lie to its right.
                           EXPECT_EQ(rowAt(19, 2, 55), "Your name." + std::string(43, ' ') + "  ");
                           EXPECT_EQ(rowAt(20, 2, 28), "Any text up to 20 characters");
                         }),
                         key("Tab"), check([] {  // leaving without a warning blanks it
                           // Compared with the row above the help area, which showHelp does not
                           // write, so a rest of the help text anywhere in the row would show up.
                           EXPECT_EQ(rowAt(19, 1, 80), textScreen().rowText(18));
                         }),
                         key("F2")});
  EXPECT_EQ(runTestForm(screen), FormQuit);
}

// The value area is columns 8 to 27, but translateClick also takes column 28: that is cell 20,
// position 20, which limitedCursor brings back to 19, column 27. The click on row 5 leaves the
// name, so the last click at column 10 only selects it again, and the cursor starts at column 8.
TEST(FormEditor, ClicksPlaceTheCursorInTheCurrentTextField) {
  tf::reset();
  auto cursorAt = [](int column) {
    return check([column] { EXPECT_EQ(textScreen().textColumn(), column); });
  };
  // The value starts at column 8: a click on the label puts the cursor at 0, past the text
  // after it; a click one right of a full value area on the last cell.
  ScriptedScreen screen({text("abcd"), click(3, 10), cursorAt(10), click(3, 4), cursorAt(8), click(3, 20),
                         cursorAt(12), text(Twenty), click(3, 28), cursorAt(27), click(5, 3), click(3, 10),
                         cursorAt(8), key("F2")});
  EXPECT_EQ(runTestForm(screen), FormQuit);
}

// Text of every script is typed and edited as characters: the cursor steps over a character
// whatever its bytes, a wide one takes two cells, a combining mark joins its letter.
TEST(FormEditor, TypesAndEditsCharactersOfEveryScript) {
  tf::reset();
  // Checks the value and the cursor together, since the cursor's column comes from the widths of
  // the characters before it and not from their number.
  auto shows = [](const std::string& text, int column) {
    return check([text, column] {
      EXPECT_EQ(rowAt(3, 8, textWidth(text)), text);
      EXPECT_EQ(textScreen().textColumn(), column);
    });
  };
  // The column is 8 plus the cells before the cursor: five Greek letters and two wide characters
  // give 8 + 5 + 4 = 17. At the end 日 covers columns 14 and 15, and a click on 15 finds the
  // character that starts at 14.
  ScriptedScreen screen({text("Ελλάδα"),
                         shows("Ελλάδα", 14),
                         key("Home"),
                         key("Right"),
                         key("Right"),
                         key("Del"),
                         shows("Ελάδα", 10),
                         key("End"),
                         text("日本"),
                         shows("Ελάδα日本", 17),
                         key("BS"),
                         key("Left"),
                         shows("Ελάδα日", 13),
                         key("Ins"),
                         text("и"),
                         shows("Ελάδαи日", 14),
                         key("End"),
                         text("e\u0301"),
                         shows("Ελάδαи日é", 17),
                         click(3, 15),
                         shows("Ελάδαи日é", 14),  // on the second half of 日
                         key("F2")});
  EXPECT_EQ(runTestForm(screen), FormQuit);
  EXPECT_STREQ(tf::name, "Ελάδαи日e\u0301");
}

// A control of bidirectional text would hide itself and reorder the name: the field shows it by its
// code, and the cursor steps over it as over one character.
TEST(FormEditor, AControlOfBidirectionalTextShowsByItsCode) {
  // The code takes 8 cells, so the whole name takes 14 and the cursor stands at 8 + 14 = 22. One
  // step over the control goes from column 9 to 17.
  tf::reset();
  ScriptedScreen screen({text("a\u202Eb.txt"), check([] {
                           EXPECT_EQ(rowAt(3, 8, 20), "a<U+202E>b.txt      ");
                           EXPECT_EQ(textScreen().textColumn(), 22);
                         }),
                         key("Home"), key("Right"), check([] { EXPECT_EQ(textScreen().textColumn(), 9); }),
                         key("Right"), check([] { EXPECT_EQ(textScreen().textColumn(), 17); }),
                         text(repeated(12, "x")), key("F10")});
  EXPECT_EQ(runTestForm(screen), FormAccepted);
  // The variable keeps the control itself; its code exists only on the screen. The a and the code
  // use 9 of the 20 cells, which leaves 11 for the twelve x.
  EXPECT_STREQ(tf::name,
               "a\u202E"
               "xxxxxxxxxxx");  // the field's 20 cells: the last x over the one before
}

// Ten wide characters fill the 20 cells, and the last two typed replace the tenth, whose first
// cell is column 8 + 18 = 26.
TEST(FormEditor, AFieldHoldsTheCharactersThatFitItsCells) {
  tf::reset();
  ScriptedScreen screen({text(repeated(12, "漢")), check([] {
                           EXPECT_EQ(rowAt(3, 8, 20), repeated(10, "漢"));
                           EXPECT_EQ(textScreen().textColumn(), 26) << "on the last character";
                         }),
                         key("Home"), key("Ins"), text("a"), key("End"), text("漢"), key("F2")});
  EXPECT_EQ(runTestForm(screen), FormQuit);
  EXPECT_STREQ(tf::name, ("a" + repeated(9, "漢")).c_str()) << "inserting pushes the last one out";
  // After the insertion the text takes 1 + 18 = 19 cells. One more wide character at the end would
  // make 21, and since typeCharacter drops only characters behind the cursor, nothing can give
  // way: storeText refuses it.
  EXPECT_EQ(screen.backend.bells, 1) << "for the wide character that found one cell left";
}

// A field whose buffer has room for one byte a character takes as many characters as those bytes
// hold, and never writes past them.
TEST(FormEditor, AFieldWithoutRoomForUtf8KeepsToItsBuffer) {
  char small[9] = {};
  // No room is given, so storeText limits the bytes to the width, 8, and the buffer has one more
  // for the closing zero.
  FormField field{.label = "Name ",
                  .text = small,
                  .routine = [](std::int16_t, char*) {},
                  .row = 3,
                  .column = 3,
                  .width = 8};
  KeyBar keys{};
  ScriptedScreen screen({text("日本語の"), key("F2")});
  runForm(&field, 1, keys, [] {});
  // Two characters take 6 bytes and a third would make 9, over the limit of 8, although its cells
  // would fit. The third and the fourth are each refused with a bell.
  EXPECT_STREQ(small, "日本");
  EXPECT_EQ(screen.backend.bells, 2);
}

// The 11 blanks cover the six cells of the label and the five of the value. Had the click selected
// the hidden number field, Tab and + would not have stepped colour from 0 to 1.
TEST(FormEditor, HiddenFieldsAreNeitherReachedNorDrawn) {
  tf::reset();
  tf::fields[1].visible = 0;
  ScriptedScreen screen({check([] { EXPECT_EQ(rowAt(5, 3, 11), std::string(11, ' ')); }), text("A"),
                         click(5, 10), key("Tab"), text("+"), key("F10")});
  EXPECT_EQ(runTestForm(screen), FormAccepted);
  EXPECT_EQ(tf::colour, 1);
  EXPECT_EQ(tf::count, 7);
  // The field table is shared too, so it is reset again after the change to its visible flag.
  tf::reset();
}

// A form whose routines record every call, for the order of calls around a move and the keys.
std::vector<std::string> calls;
// Five cells and the closing zero byte, which storeText copies along with the text.
char bufA[6], bufB[6];
int screenDrawn = 0, actionRuns = 0;

// The name is a template argument because a routine gets only the reason and the buffer, not the
// field it is called for.
template <char Name>
void recorder(std::int16_t reason, char* buffer) {
  // Indexed by the reason, so the names must stay in the order of the reason constants.
  static const char* const Reasons[] = {"Help", "AfterEvent", "Leave", "Draw", "FinalCheck"};
  calls.push_back(std::string(1, Name) + ":" + Reasons[reason]);
  if (reason == Help) buffer[0] = '?', buffer[1] = '\0';
}

FormField recordedFields[2] = {
    {.label = "A ", .text = bufA, .routine = recorder<'A'>, .row = 2, .column = 2, .width = 5},
    {.label = "B ", .text = bufB, .routine = recorder<'B'>, .row = 3, .column = 2, .width = 5},
};

// The first check drops the calls of the opening draw. After Tab, AfterEvent already goes to the
// target B while A is still current; then A leaves and both are drawn, and the loop draws B once
// more as the current field. F10 checks the fields in order, and the last two draws take the
// highlight away.
TEST(FormEditor, CallsAfterEventThenLeaveThenDraws) {
  KeyBar bar{};
  ScriptedScreen screen({check([] { calls.clear(); }), key("Tab"), key("F10")});
  EXPECT_EQ(runForm(recordedFields, 2, bar, [] {}), FormAccepted);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"B:AfterEvent", "A:Leave", "A:Draw", "B:Draw", "B:Draw", "B:AfterEvent",
                                      "A:FinalCheck", "B:FinalCheck", "A:Draw", "B:Draw"}));
}

TEST(FormEditor, FunctionKeysRunWhenEnabledAndRedrawAnyway) {
  KeyBar bar{};
  // The key bar counts from 0: entry 2 is F3, entry 3 is F4.
  bar[2] = {.label = "Run", .enabled = 1, .action = [] { ++actionRuns; }};
  bar[3] = {.label = "Off", .enabled = 0, .redraw = 1, .action = [] { ++actionRuns; }};
  bar[0].enabled = 0;  // F1 works though not on the bar
  screenDrawn = actionRuns = 0;
  // F3 runs its action without a redraw. F4 is disabled, so its action is skipped, but its redraw
  // flag still rebuilds the screen. F1 is found in the table of field events before the key bar is
  // asked, so its disabled entry does not matter.
  ScriptedScreen screen({key("F3"), key("F4"), key("F1"), check([] {
                           EXPECT_EQ(rowAt(19, 2, 1), "?");
                           EXPECT_EQ(rowAt(25, 1, 7), "F3 Run ");
                         }),
                         key("F2")});
  EXPECT_EQ(runForm(recordedFields, 2, bar, [] { ++screenDrawn; }), FormQuit);
  EXPECT_EQ(actionRuns, 1);
  EXPECT_EQ(screenDrawn, 2);  // the start and the redraw of F4
}

// stepChoice tries as many entries as the list has, here 0 and then 1 again, finds both empty and
// returns without storing an index. The bound on the tries is what ends the search.
TEST(FormEditor, AChoiceListWithNoEntriesKeepsItsIndex) {
  static const char* const empty[] = {"", ""};
  static std::int16_t index = 1;
  FormField field[1] = {{.label = "C ",
                         .kind = ChoiceField,
                         .value = &index,
                         .routine = recorder<'C'>,
                         .row = 2,
                         .column = 2,
                         .width = 3,
                         .lastChoice = 1,
                         .choices = empty}};
  KeyBar bar{};
  ScriptedScreen screen({key("Right"), key("F2")});
  EXPECT_EQ(runForm(field, 1, bar, [] {}), FormQuit);
  EXPECT_EQ(index, 1);
}

bool exhausted = false;

// Catches the exception that leaves runForm, and the flag proves that the loop ended that way and
// not by returning.
void runUntilTheScriptRunsOut() {
  try {
    runForm(tf::fields, tf::FieldCount, tf::keys, tf::drawPage);
  } catch (const ScriptExhausted&) {
    exhausted = true;
  }
}

// The script has no key that ends the form. EXPECT_NONFATAL_FAILURE turns the backend's reported
// failure into a pass, and fails if there is none or its text differs.
TEST(FormEditor, ARunOutScriptFailsInsteadOfHanging) {
  tf::reset();
  ScriptedScreen screen({text("A")});
  EXPECT_NONFATAL_FAILURE(runUntilTheScriptRunsOut(), "script ran out");
  EXPECT_TRUE(exhausted);
}

TEST(FormTables, TheTestFormKeepsItsPromises) {
  tf::reset();
  EXPECT_EQ(formTableProblems(tf::fields, tf::FieldCount, tf::keys), std::vector<std::string>{});
}

// Each case spoils one member of the first field and must give exactly one problem, so a check
// that also reports something unrelated fails here.
TEST(FormTables, BrokenPromisesAreFound) {
  struct Case {
    const char* what;
    std::function<void(FormField&)> breakIt;
    const char* problem;
  };
  const std::vector<Case> cases{
      {"hidden first", [](FormField& f) { f.visible = 0; }, "first field is not visible"},
      {"in help area", [](FormField& f) { f.row = 20; }, "inside the help area"},
      {"on the prompt row", [](FormField& f) { f.row = 23; }, "row outside"},
      {"off the screen", [](FormField& f) { f.column = 70; }, "off the screen"},
      {"no buffer", [](FormField& f) { f.text = nullptr; }, "no edit buffer"},
  };
  for (const Case& c : cases) {
    tf::reset();
    FormField copy[tf::FieldCount];
    // Copies the members only: the copy still points at the shared text buffers and variables,
    // which is enough because the cases change nothing behind the pointers.
    std::copy(tf::fields, tf::fields + tf::FieldCount, copy);
    c.breakIt(copy[0]);
    std::vector<std::string> problems = formTableProblems(copy, tf::FieldCount, tf::keys);
    // ASSERT and not EXPECT, because the next line reads the first problem and must not run on an
    // empty list.
    ASSERT_EQ(problems.size(), 1u) << c.what;
    EXPECT_NE(problems[0].find(c.problem), std::string::npos) << c.what << ": " << problems[0];
  }
  static std::int16_t badIndex = 5;
  FormField choice = tf::fields[2];
  // Points only the copy at the bad index; the variable behind the shared colour field keeps its
  // value.
  choice.value = &badIndex;
  EXPECT_EQ(formTableProblems(&choice, 1, tf::keys).size(), 1u);
}

}  // namespace
}  // namespace vellip
