/*
 * Calls the screen operations on the shared textScreen() and compares what lands in its grid:
 * characters, colours, text position and click areas. A test that draws first makes a
 * ScriptedScreen, whose steps supply the input an alert waits for. A check step among them runs
 * while the alert is still up, because showAlert blanks its rows before it returns. The helper
 * rowPart counts columns from 0, whereas cell() and the drawing calls count from 1.
 */
#include "forms/screen_output.h"

#include <gtest/gtest.h>

#include "forms/text_screen.h"
#include "testing/scripted_backend.h"

namespace vellip {
namespace {

using namespace vellip::testing;

// The second half of a wide character adds nothing to the string, so a row holding such characters
// gives fewer than 80 characters.
std::string row(int r) {
  return textScreen().rowText(r);
}

TEST(ScreenOutput, IsBlank) {
  EXPECT_EQ(isBlank(""), 1);
  EXPECT_EQ(isBlank("   "), 1);
  EXPECT_EQ(isBlank(" \t"), 0);
  EXPECT_EQ(isBlank(" x"), 0);
}

TEST(ScreenOutput, BoxesOfEveryStyle) {
  ScriptedScreen screen({});
  drawBox(1, 1, 1, 22, 80);
  EXPECT_EQ(row(1), "┌" + repeated(78, "─") + "┐");
  EXPECT_EQ(row(2), "│" + std::string(78, ' ') + "│");
  EXPECT_EQ(row(22), "└" + repeated(78, "─") + "┘");
  struct Case {
    BoxStyle style;
    std::string top, middle, bottom;
  };
  const Case cases[] = {{2, "╔═╗", "║ ║", "╚═╝"},
                        {12, "╓─╖", "║ ║", "╙─╜"},
                        {21, "╒═╕", "│ │", "╘═╛"},
                        {7, "+-+", "| |", "+-+"}};
  for (const Case& c : cases) {
    // Rows 3 to 5 and columns 5 to 7 leave a single cell inside the frame; offset 4 in rowPart is
    // column 5.
    drawBox(c.style, 3, 5, 5, 7);
    EXPECT_EQ(rowPart(3, 4, 3), c.top) << c.style;
    EXPECT_EQ(rowPart(4, 4, 3), c.middle) << c.style;
    EXPECT_EQ(rowPart(5, 4, 3), c.bottom) << c.style;
  }
}

TEST(ScreenOutput, MessageAndPromptLeaveTheCursorAfterTheText) {
  ScriptedScreen screen({});
  setColors(14, 1);
  showMessage("0123456789");
  EXPECT_EQ(textScreen().textRow(), 24);
  // Ten characters from column 1 end in column 10, so the cursor belongs in column 11 even though
  // the padding runs on to column 79.
  EXPECT_EQ(textScreen().textColumn(), 11);
  EXPECT_EQ(row(24), "0123456789" + std::string(70, ' '));
  EXPECT_EQ(textScreen().cell(24, 79), (ScreenCell{' ', 14, 1}));
  EXPECT_EQ(textScreen().cell(24, 80), (ScreenCell{' ', 7, 0}));  // 79 columns only
  showPrompt("Quit? (y/n)");
  EXPECT_EQ(rowPart(23, 0, 11), "Quit? (y/n)");
  EXPECT_EQ(textScreen().textColumn(), 12);
}

TEST(ScreenOutput, KeyBarSkipsDisabledKeysAndRecordsClickAreas) {
  ScriptedScreen screen({});
  KeyBar bar{};
  bar[0] = {.label = "Help", .enabled = 1};
  bar[4] = {.label = "Hidden", .enabled = 0};
  bar[9] = {.label = "Print", .enabled = 1};
  drawKeyBar(bar);
  // "F1 Help" takes columns 1 to 7 and a blank column 8, so "F10 Print" takes 9 to 17. The click
  // areas below have the same bounds, without the blank after each label.
  EXPECT_EQ(rowPart(25, 0, 18), "F1 Help F10 Print ");
  EXPECT_EQ(textScreen().cell(25, 9), (ScreenCell{'F', 0, 7}));
  EXPECT_EQ(textScreen().cell(25, 4), (ScreenCell{'H', 7, 0}));
  EXPECT_EQ((std::array{bar[0].areaRow, bar[0].areaFirst, bar[0].areaLast}),
            (std::array<std::int16_t, 3>{25, 1, 7}));
  EXPECT_EQ((std::array{bar[9].areaFirst, bar[9].areaLast}), (std::array<std::int16_t, 2>{9, 17}));
  // The area row keeps the 0 it was initialised with, and since rows count from 1 no cell on the
  // screen can match it.
  EXPECT_EQ(bar[4].areaRow, 0);
}

TEST(ScreenOutput, AlertWaitsForAClickNotAPress) {
  // The check comes after the press, so it fails if the press alone has already ended the alert.
  // "Hey! " fills 5 columns, the text 14 and the gap 2, which puts the request at column 22.
  ScriptedScreen screen({press(3, 3), check([] {
                           EXPECT_EQ(rowPart(24, 0, 45), "Hey! File not found  Press a key to continue.");
                           EXPECT_EQ(textScreen().cell(24, 1).textColor, 18);
                           EXPECT_EQ(textScreen().cell(24, 6).textColor, 7);
                           EXPECT_EQ(textScreen().cell(24, 22).textColor, 18);
                         }),
                         click(3, 3)});
  showAlert("File not found");
  EXPECT_TRUE(screen.backend.finished());
  EXPECT_EQ(screen.backend.bells, 1);
  EXPECT_EQ(row(24), std::string(80, ' '));
}

// An alert wider than the screen wraps at blanks onto the prompt row above, never over the key
// bar; one too long for both rows loses the middle of its text.
TEST(ScreenOutput, ALongAlertWrapsAtBlanksAboveTheKeyBar) {
  const std::string spooler =
      "The printer spooler at /run/user/1000/cups/private.sock does not answer (Host is "
      "down); nothing was sent to the printer.";
  const std::string path = "/" + repeated(30, "deep/") + "name.txt";
  ScriptedScreen screen(
      {check([] {
         // Row 23 is full up to column 76; " (Host" would need 82 columns, so the wrap comes
         // before it. On row 24 the remaining text takes 48 columns and the gap 2, so the request
         // starts at column 51.
         EXPECT_EQ(row(23),
                   "Hey! The printer spooler at /run/user/1000/cups/private.sock does not answer  "
                   "  ");
         EXPECT_EQ(row(24), "(Host is down); nothing was sent to the printer.  Press a key to continue." +
                                std::string(6, ' '));
         EXPECT_EQ(row(25), "F1 Help" + std::string(73, ' '));
         EXPECT_EQ(textScreen().cell(23, 1).textColor, 18);
         EXPECT_EQ(textScreen().cell(24, 1).textColor, 7);
         EXPECT_EQ(textScreen().cell(24, 51).textColor, 18);
       }),
       key("Esc"), check([] {
         // The shortened text fills exactly 80 columns: 41 before the dots, 3 dots and 36 after
         // them. The file name at the end survives, and the request gets row 24 to itself.
         EXPECT_EQ(row(23),
                   "Hey! Can't find file /deep/deep/deep/deep...ep/deep/deep/deep/deep/deep/name.txt");
         EXPECT_EQ(row(24), "Press a key to continue." + std::string(56, ' '));
       }),
       key("Esc"), check([] {
         // The text ends at cell 56 and "Press a key to" at cell 72, so "continue." no longer
         // fits. Counted in characters instead of cells, the whole alert would fit on one row.
         EXPECT_EQ(row(23), "Hey! " + repeated(9, "日本 ") + "日本 x  Press a key to" + std::string(8, ' '));
         EXPECT_EQ(row(24), "continue." + std::string(71, ' '));
       }),
       key("Esc")});
  KeyBar bar{};
  bar[0] = {.label = "Help", .enabled = 1};
  drawKeyBar(bar);
  // Something must stand on the prompt row beforehand, so that the blank row 23 after the alert
  // shows it was cleared and not restored.
  writeAt(PromptRow, 1, "prompt", White);
  showAlert(spooler);
  EXPECT_EQ(row(23), std::string(80, ' '));
  EXPECT_EQ(row(24), std::string(80, ' '));
  showAlert("Can't find file " + path);
  showAlert(repeated(10, "日本 ") + "x");  // wide characters count two cells each
  EXPECT_EQ(row(25), "F1 Help" + std::string(73, ' '));
}

// The terminal went away (or a stop signal came) while a print run held the end back: the alert
// must not wait for a key that nobody can press.
TEST(ScreenOutput, AnAlertDoesNotWaitWhenTheProgramIsAboutToEnd) {
  // With no steps in the script there is no key to end a wait, so the alert has to return because
  // of the pending end alone.
  ScriptedScreen screen({});
  screen.backend.ending = true;
  showAlert("Nobody reads the printer");
  EXPECT_EQ(row(24), std::string(80, ' '));
}

}  // namespace
}  // namespace vellip
