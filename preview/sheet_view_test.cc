#include "preview/sheet_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "forms/form_editor.h"
#include "forms/input_events.h"
#include "forms/screen_output.h"
#include "forms/text_screen.h"
#include "preview/miniature.h"
#include "preview/sheet_source.h"
#include "settings/print_settings_form.h"
#include "testing/print_fixture.h"
#include "testing/scripted_backend.h"

namespace vellip {
namespace {

using namespace vellip::testing;

// Screen rows and columns count from 1, positions in the returned text from 0: column 35 of the
// screen is at index 34.
std::string row(int r) {
  return textScreen().rowText(r);
}
std::string trimmed(int r) {
  std::string text = row(r);
  // On a blank row find_last_not_of answers npos, and npos + 1 wraps to 0, so the result is an
  // empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}
int colorAt(int r, int c) {
  return textScreen().cell(r, c).textColor;
}

// Lines "n1", "n2" and so on: six of them fill a sheet of two columns of three lines.
std::string numbered(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "n" + std::to_string(i) + "\n";
  return text;
}

class SheetView : public PrintTest {
 protected:
  // Views the files of these contents with the script; answers what the view ended with.
  ViewResult view(std::initializer_list<std::string> contents, Script script) {
    std::vector<std::string> files;
    int n = 0;
    for (const std::string& text : contents) files.push_back(dir.write("f" + std::to_string(n++), text));
    ScriptedScreen screen(std::move(script));
    ViewResult result = viewSheets(files);
    EXPECT_TRUE(screen.backend.finished());
    bells = screen.backend.bells;
    return result;
  }
  int bells = 0;
};

TEST_F(SheetView, ShowsTheFirstSheetAtFullSizeAndStepsThroughTheSheets) {
  auto firstSheet = [] {
    EXPECT_EQ(rowPart(1, 0, 11), "one  |four ");
    EXPECT_EQ(rowPart(2, 0, 11), "two  |five ");
    EXPECT_EQ(rowPart(3, 0, 11), "three|six  ");
    // Past the sheet's edge the screen is shaded.
    EXPECT_EQ(rowPart(1, 11, 2), "░░");
    EXPECT_EQ(row(4), repeated(80, "░"));
    EXPECT_EQ(colorAt(1, 1), 7);
    EXPECT_EQ(colorAt(4, 1), 8);
  };
  ViewResult result = view(
      {"one\ntwo\nthree\nfour\nfive\nsix\nseven\n"},
      {check([&] {
         firstSheet();
         EXPECT_EQ(trimmed(24),
                   "Sheet 1 · 1 of ≥"
                   "2 sent" +
                       std::string(24, ' ') + "Rows 1-3 of 3, columns 1-11 of 11");
         EXPECT_EQ(trimmed(25), "F1 Help F2 Back F4 Miniature F5 Previous F6 Next F10 PrintFiles");
       }),
       key("F6"), check([] {
         EXPECT_EQ(row(1), "seven|     " + repeated(69, "░"));
         EXPECT_EQ(rowPart(2, 0, 6), "     |");
         EXPECT_EQ(rowPart(24, 0, 21), "Sheet 2 · 2 of 2 sent");
       }),
       key("F6"), check([] { EXPECT_NE(row(24).find("This is the last sheet sent."), std::string::npos); }),
       key("F5"), check(firstSheet), key("F5"),
       check([] { EXPECT_NE(row(24).find("This is the first sheet sent."), std::string::npos); }),
       key("F2")});
  EXPECT_EQ(result, ViewResult::Back);
  EXPECT_EQ(bells, 2);
}

TEST_F(SheetView, LeavesOutTheSheetsThatWouldNotBeSentAndJumpsToATypedNumber) {
  struct Case {
    std::int16_t sides;
    std::int32_t first, last;
    std::string shown;  // row 1 of each sheet stepped to with F6
  };
  // 30 lines make five sheets, with n1, n7, n13, n19 and n25 at their tops.
  for (const Case& c : {Case{Odd, 1, 99999, "n1 n13 n25"}, Case{Even, 1, 99999, "n7 n19"},
                        Case{Both, 2, 3, "n7 n13"}, Case{Odd, 2, 4, "n13"}}) {
    printSettings.printSides = c.sides;
    printSettings.firstSheet = c.first;
    printSettings.lastSheet = c.last;
    std::string shown;
    Script script;
    for (int i = 0; i < 3; ++i) {
      script.push_back(check([&] {
        std::string top = row(1).substr(0, row(1).find(' '));
        if (shown.empty() || shown.substr(shown.rfind(' ') + 1) != top)
          shown += (shown.empty() ? "" : " ") + top;
      }));
      script.push_back(key("F6"));
    }
    script.push_back(key("F2"));
    view({numbered(30)}, script);
    EXPECT_EQ(shown, c.shown) << "sides " << c.sides << ", sheets " << c.first << "-" << c.last;
  }

  printSettings.printSides = Even;
  printSettings.firstSheet = 1;
  printSettings.lastSheet = 99999;
  view({numbered(30)},
       {text("4"), check([] { EXPECT_NE(row(24).find("Go to sheet 4"), std::string::npos); }), key("Enter"),
        check([] { EXPECT_EQ(rowPart(24, 0, 21), "Sheet 4 · 2 of 2 sent"); }), text("3"), key("Enter"),
        check([] {
          EXPECT_EQ(rowPart(24, 0, 21), "Sheet 4 · 2 of 2 sent");
          EXPECT_NE(row(24).find("Sheet 3 is not sent."), std::string::npos);
        }),
        text("2"), key("Enter"), check([] { EXPECT_EQ(rowPart(1, 0, 3), "n7 "); }), key("F2")});
}

// Underline and bold show as the terminal's own attributes.
TEST_F(SheetView, UnderlineBoldAndOverprintLookAsTheyPrint) {
  view({"ab\r__\nc\bc\nx\ry\n"}, {check([] {
                                    const TextScreen& s = textScreen();
                                    EXPECT_EQ(rowPart(1, 0, 3), "ab ");
                                    EXPECT_TRUE(s.cell(1, 1).underline);
                                    EXPECT_FALSE(s.cell(1, 3).underline);
                                    EXPECT_EQ(rowPart(2, 0, 1), "c");
                                    EXPECT_TRUE(s.cell(2, 1).bold);  // struck twice
                                    EXPECT_EQ(colorAt(2, 1), 15);
                                    EXPECT_FALSE(s.cell(2, 1).underline);
                                    EXPECT_EQ(rowPart(3, 0, 1), "y");  // the last glyph struck
                                  }),
                                  key("F2")});
}

TEST_F(SheetView, TerminalColoursShowInTheirColours) {
  view({"\x1B[31mr\x1B[1;34mb\x1B[0;30mk\x1B[4mu\x1B[m_\n\x1B[3mi\x1B[23mj\n"},
       {check([] {
          EXPECT_EQ(row(1).substr(0, 5), "rbku_");
          EXPECT_EQ(colorAt(1, 1), 4);  // red
          EXPECT_EQ(colorAt(1, 2), 9);  // bold blue: bright blue
          EXPECT_EQ(colorAt(1, 3), 8);  // black shows dark grey on the black screen
          EXPECT_EQ(colorAt(1, 4), 8);  // underlined black: still its colour
          EXPECT_TRUE(textScreen().cell(1, 4).underline);
          EXPECT_EQ(colorAt(1, 5), 7);  // the look ended: as any text
          EXPECT_FALSE(textScreen().cell(1, 5).underline);
          EXPECT_EQ(row(2).substr(0, 2), "ij");
          EXPECT_TRUE(textScreen().cell(2, 1).italic);
          EXPECT_FALSE(textScreen().cell(2, 2).italic);
        }),
        key("F2")});
}

// A source file shows its highlighting as the pages draw it: keywords bold, the comment italic in
// dark grey, the rest as any text; with highlighting off, all as any text.
TEST_F(SheetView, HighlightingShowsAsTheTerminalsOwnLooks) {
  useFormat({.sheetWidth = 41});               // columns of 20
  std::strcpy(printSettings.language, "c++");  // the files have no name that tells
  auto looks = [] {
    const ScreenCell &keyword = textScreen().cell(1, 1), &name = textScreen().cell(1, 5),
                     &comment = textScreen().cell(1, 8);
    return std::vector<int>{keyword.bold,   colorAt(1, 1), name.bold,    colorAt(1, 5),
                            comment.italic, comment.bold,  colorAt(1, 8)};
  };
  view({"int x; // c\n"}, {check([&] {
                             EXPECT_EQ(row(1).substr(0, 11), "int x; // c");
                             EXPECT_EQ(looks(), (std::vector<int>{1, 15, 0, 7, 1, 0, 8}));
                           }),
                           key("F2")});
  printSettings.highlight = NoHighlight;
  view({"int x; // c\n"}, {check([&] {
                             EXPECT_EQ(looks(), (std::vector<int>{0, 7, 0, 7, 0, 0, 7}));
                           }),
                           key("F2")});
}

// A numbered listing as the pages show it: the number, and the arrow on a continuation row.
TEST_F(SheetView, AListingShowsItsNumbersAndMarks) {
  useFormat({.sheetWidth = 25});  // columns of 12
  printSettings.lineNumbers = 1;
  view({"abcdefghijklmnop\n"}, {check([] {
                                  EXPECT_EQ(row(1).substr(0, 12), "   1 abcdefg");
                                  EXPECT_EQ(row(2).substr(0, 14), "\u21AA    hijklmn");
                                }),
                                key("F2")});
}

TEST_F(SheetView, ScrollsOverASheetLargerThanTheScreen) {
  useFormat({.sheetWidth = 201, .sheetLength = 40, .gutterWidth = 1});  // two columns of 100
  std::string wide = std::string(99, '.') + "L\n";
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "r" + std::to_string(i) + wide.substr(std::to_string(i).size() + 1);
  text += std::string(99, '-') + "R\n";  // the first row of the right column
  view({text}, {check([] {
                  EXPECT_EQ(rowPart(1, 0, 3), "r1.");
                  EXPECT_NE(row(24).find("Rows 1-23 of 40, columns 1-80 of 201"), std::string::npos);
                }),
                key("Down"), check([] { EXPECT_EQ(rowPart(1, 0, 3), "r2."); }), key("PgDn"),
                check([] { EXPECT_EQ(rowPart(1, 0, 4), "r18."); }),  // as far as the last row
                key("Right"), check([] { EXPECT_EQ(rowPart(1, 0, 3), "..."); }), key("End"), check([] {
                  EXPECT_EQ(row(23), std::string(80, ' '));  // the right column's last row is empty
                  EXPECT_NE(row(24).find("Rows 18-40 of 40, columns 122-201 of 201"), std::string::npos);
                }),
                key("PgUp"), check([] { EXPECT_EQ(row(1), std::string(79, '-') + "R"); }), key("Home"),
                check([] { EXPECT_EQ(rowPart(1, 0, 3), "r1."); }), key("F2")});
}

// A terminal larger than 80 x 25 shows as much of the sheet as fits, with the status row and the
// key bar at its foot; a resize lays the view out anew, and the form comes back at 80 x 25.
TEST_F(SheetView, FillsALargerTerminalAndFollowsItsResizes) {
  useFormat({.sheetWidth = 201, .sheetLength = 40, .gutterWidth = 1});
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "r" + std::to_string(i) + std::string(90, '.') + "\n";
  std::string file = dir.write("wide", text);
  ScriptedBackend* backend = nullptr;
  ScriptedScreen screen(
      {check([&] {
         EXPECT_EQ(textScreen().size(), (ScreenSize{40, 120}));
         EXPECT_EQ(rowPart(1, 85, 5), ".....") << "columns past 80 show the sheet";
         EXPECT_EQ(rowPart(38, 0, 3), "r38");
         EXPECT_NE(row(39).find("Rows 1-38 of 40, columns 1-120 of 201"), std::string::npos);
         EXPECT_NE(row(40).find("F2 Back"), std::string::npos);
         backend->terminal = {30, 100};
       }),
       key("Down"), check([] {
         EXPECT_EQ(textScreen().size(), (ScreenSize{30, 100}));
         EXPECT_NE(row(29).find("Rows 2-29 of 40, columns 1-100 of 201"), std::string::npos);
         EXPECT_NE(row(30).find("F2 Back"), std::string::npos);
       }),
       key("F2")});
  backend = &screen.backend;
  screen.backend.terminal = {40, 120};
  setColors(7, 0);
  gotoPosition(3, 4);
  putText("form");
  viewSheets({file});
  EXPECT_TRUE(screen.backend.finished());
  EXPECT_EQ(textScreen().size(), ScreenSize{});
  EXPECT_EQ(rowPart(3, 3, 4), "form");
}

// A resize while a jump composes sheets lays the view out when it comes: the sheet shown before the
// jump fills the larger screen, with the status row and the key bar at its foot, before the sheet
// jumped to is there.
TEST_F(SheetView, AResizeDuringAJumpLaysTheViewOutAtOnce) {
  const std::string file = dir.write("long", numbered(6 * 400));
  ScriptedBackend* backend = nullptr;
  int jumpPolls = 0;
  bool seenDuringTheJump = false;
  ScriptedScreen screen({text("400"), check([&] {
                           backend->atPoll = [&] {
                             if (++jumpPolls == 3) backend->terminal = {40, 120};
                             if (jumpPolls != 5) return;
                             seenDuringTheJump = true;
                             EXPECT_EQ(textScreen().size(), (ScreenSize{40, 120}));
                             EXPECT_EQ(trimmed(1).substr(0, 2), "n1");
                             EXPECT_EQ(row(39).substr(0, 8), "Sheet 1 ");
                             EXPECT_NE(row(40).find("F2 Back"), std::string::npos);
                           };
                         }),
                         key("Enter"), check([&] {
                           backend->atPoll = {};
                           EXPECT_TRUE(seenDuringTheJump) << "the jump polled " << jumpPolls << " times";
                           EXPECT_EQ(row(39).substr(0, 10), "Sheet 400 ");
                           EXPECT_EQ(textScreen().size(), (ScreenSize{40, 120}));
                         }),
                         key("F2")});
  backend = &screen.backend;
  viewSheets({file}, {1000, std::chrono::nanoseconds(0)});
  EXPECT_TRUE(screen.backend.finished());
}

// Every character stands in its cell as the page holds it: a wide one takes two, a combining mark
// joins the letter before it.
// A heading wider than the sheet loses the left of its path, as on pages, so that the name, the
// dates and the sheet number show.
TEST_F(SheetView, AHeadingWiderThanTheSheetLosesTheLeftOfItsPath) {
  useFormat({.sheetWidth = 80});
  printSettings.sheetHeadings = 1;
  std::string file = dir.write("a-directory-with-a-rather-long-name/notes.txt", "text\n");
  ScriptedScreen screen({check([] {
                           std::string heading = trimmed(1);
                           EXPECT_EQ(heading.size(), 80u) << heading;
                           heading.erase(0, heading.find_first_not_of(' '));
                           EXPECT_TRUE(heading.starts_with("...")) << heading;
                           EXPECT_NE(heading.find("-name/notes.txt, filed "), std::string::npos) << heading;
                           EXPECT_TRUE(heading.ends_with(", sheet 1")) << heading;
                         }),
                         key("F2")});
  viewSheets({file});
}

TEST_F(SheetView, CharactersOfEveryScriptShowAsThePageHoldsThem) {
  useFormat({.sheetWidth = 61, .sheetLength = 3, .gutterWidth = 1});
  view({"Ελληνικά и кириллица\n漢字—cafe\u0301\n"}, {check([] {
                                                       EXPECT_EQ(rowPart(1, 0, 20), "Ελληνικά и кириллица");
                                                       EXPECT_EQ(rowPart(2, 0, 9), "漢字—café");
                                                       EXPECT_EQ(textScreen().cell(2, 1).character, U'漢');
                                                       EXPECT_TRUE(textScreen().cell(2, 2).wideTail);
                                                     }),
                                                     key("F2")});
}

// The view counts the sheets as the run does, and shows the footer and the labels of the page
// printer.
TEST_F(SheetView, ShowsTheSheetCountTheFooterAndTheLabels) {
  useFormat({.sheetWidth = 79, .sheetLength = 4, .gutterWidth = 1});
  printSettings.sheetHeadings = 1;
  printSettings.sheetCount = 1;
  std::strcpy(printSettings.footerFormat, "%N");
  // Three rows a column: the second file's label would stand on the last row of the first sheet,
  // so it starts the second, and the first sheet is the first file's.
  view({"1\n2\n3\n4\n", "5\n"}, {check([] {
                                   EXPECT_NE(row(1).find("/f0, filed "), std::string::npos) << row(1);
                                   EXPECT_EQ(rowPart(1, 67, 12), "sheet 1 of 2");
                                   EXPECT_EQ(rowPart(2, 0, 4), "\u2500\u2500\u2500 ");
                                   EXPECT_NE(row(2).find("/f0  "), std::string::npos) << row(2);
                                   EXPECT_EQ(rowPart(2, 40, 2), "|3");
                                   EXPECT_EQ(rowPart(3, 0, 2), "1 ");
                                   EXPECT_EQ(rowPart(4, 41, 4), "    ");  // the row the label left
                                   EXPECT_EQ(rowPart(5, 0, 3), "f0 ");
                                 }),
                                 key("F6"), check([] {
                                   EXPECT_NE(row(1).find("/f1, filed "), std::string::npos) << row(1);
                                   EXPECT_EQ(rowPart(1, 67, 12), "sheet 2 of 2");
                                   EXPECT_NE(row(2).find("/f1  "), std::string::npos) << row(2);
                                   EXPECT_EQ(rowPart(3, 0, 2), "5 ");
                                   EXPECT_EQ(rowPart(5, 0, 3), "f1 ");
                                 }),
                                 key("F2")});
}

// A file that is not UTF-8 shows as the PDF draws it: Latin-1 prose as Windows-1252, code page 437
// box art as its boxes.
TEST_F(SheetView, TextThatIsNotUtf8ShowsAsThePageHoldsIt) {
  useFormat({.sheetWidth = 61, .sheetLength = 4, .gutterWidth = 1});
  printSettings.fileLabels = LabelsOff;  // the files' rows alone
  view({"Caf\xE9 \x93na\xEFve\x94 \xFC"
        "ber Stra\xDF"
        "e\n",
        "\xC9\xCD\xCD\xCD\xBB\n\xBA \xB0\xB1\xB2 \xBA\n\xC8\xCD\xCD\xCD\xBC\n"},
       {check([] {
          EXPECT_EQ(rowPart(1, 0, 24), "Café “naïve” über Straße");
          EXPECT_EQ(rowPart(2, 0, 7), "╔═══╗  ");
          EXPECT_EQ(rowPart(3, 0, 7), "║ ░▒▓ ║");
          EXPECT_EQ(rowPart(4, 0, 7), "╚═══╝  ");
        }),
        key("F2")});
}

TEST_F(SheetView, TheMiniatureShowsWhereTextStands) {
  Page page({8, 4});
  for (int c = 0; c < 8; ++c) page.print(0, c, {U'x'});  // row 0 full
  page.print(2, 0, {U'x'});                              // row 2: one cell on the left
  for (int c = 4; c < 8; ++c) page.print(3, c, {U'x'});  // row 3: the right half
  // Into 4 x 2: each screen cell is two columns wide, its halves one row high.
  EXPECT_EQ(miniature(page, 4, 2), (std::vector<std::string>{"▀▀▀▀", "▀ ▄▄"}));
  // Into 8 x 1: halves of two rows each; ink in both halves shades the cell by how much there is.
  EXPECT_EQ(miniature(page, 8, 1), (std::vector<std::string>{"▓▀▀▀▓▓▓▓"}));
  Page sparse({8, 8});
  sparse.print(0, 0, {U'x'});
  sparse.print(7, 7, {U'x'});
  EXPECT_EQ(miniature(sparse, 1, 1), (std::vector<std::string>{"░"}));

  view({numbered(6)},
       {key("F4"), check([] {
          // The sheet of 11 x 3 cells stands whole in the middle, ink on paper.
          EXPECT_EQ(rowPart(11, 34, 11), "██" + std::string(3, ' ') + "███" + std::string(3, ' '));
          EXPECT_EQ(rowPart(12, 34, 11), "▀▀" + std::string(3, ' ') + "▀▀▀" + std::string(3, ' '));
          EXPECT_EQ(rowPart(13, 34, 11), std::string(11, ' '));
          EXPECT_EQ(textScreen().cell(11, 35).background, 7);
          EXPECT_EQ(colorAt(11, 35), 0);
          EXPECT_NE(row(24).find("Whole sheet"), std::string::npos);
          EXPECT_NE(row(25).find("F4 FullSize"), std::string::npos);
        }),
        key("F4"), check([] { EXPECT_EQ(rowPart(1, 0, 3), "n1 "); }), key("F2")});
}

// The engine asks at its polls (here every 1000 bytes) whether the user abandons the wait: the
// sheets reached stay, nothing more is composed until a later sheet is asked for, and then the
// composition goes on from where it stopped.
TEST_F(SheetView, AWaitForSheetsIsAbandonedAndGoesOnFromWhereItStopped) {
  const std::string file = dir.write("long", numbered(6 * 400));
  int looks = 0;
  SentSheets sheets(
      {file}, [](const std::string&) { FAIL(); }, [&] { return ++looks == 3; },
      {1000, std::chrono::nanoseconds(0)});
  EXPECT_EQ(sheets.at(400), nullptr);
  EXPECT_TRUE(sheets.interrupted());
  EXPECT_FALSE(sheets.complete());
  const int reached = sheets.known();
  ASSERT_GT(reached, 1);
  ASSERT_LT(reached, 400);
  ASSERT_NE(sheets.at(reached), nullptr) << "the sheets reached are there";
  EXPECT_FALSE(sheets.interrupted());
  EXPECT_EQ(sheets.known(), reached) << "and nothing more is composed for them";
  ASSERT_NE(sheets.at(400), nullptr);
  EXPECT_EQ(sheets.at(400)->number, 400);
  EXPECT_GT(looks, 3);
  // Looking for a sheet by its number stops where the wait is abandoned, on the sheet reached.
  looks = 0;
  SentSheets again(
      {file}, [](const std::string&) { FAIL(); }, [&] { return ++looks == 3; },
      {1000, std::chrono::nanoseconds(0)});
  ASSERT_NE(again.at(1), nullptr);
  const int place = again.placeOf(400);
  EXPECT_TRUE(again.interrupted());
  EXPECT_EQ(place, again.known());
  EXPECT_LT(place, 400);
}

// F2 or Esc typed while the first sheet is still being looked for (a gigabyte of zero bytes holds
// none) ends the wait and goes back to the form, without the alert for a run that sends nothing.
TEST_F(SheetView, F2OrEscWhileTheEngineComposesEndsTheWait) {
  const std::string file = dir.write("zeros", "");
  ASSERT_EQ(truncate(file.c_str(), std::int64_t{1} << 30), 0);
  for (const std::vector<std::uint8_t>& typed : {std::vector<std::uint8_t>{0, 60}, {27}}) {
    ScriptedScreen screen({});
    setColors(7, 0);
    gotoPosition(3, 4);
    putText("form");
    inputDevices().keyboard.assign(typed.begin(), typed.end());
    EXPECT_EQ(viewSheets({file}), ViewResult::Back);
    EXPECT_TRUE(inputDevices().keyboard.empty());
    EXPECT_EQ(rowPart(3, 3, 4), "form");
    EXPECT_EQ(screen.backend.bells, 0);
  }
  // A stop signal, or the terminal gone, seen at one of those looks ends the program at once: the
  // end unwinds the view and its engine.
  ScriptedScreen screen({});
  screen.backend.endAtLook = 143;
  try {
    viewSheets({file});
    ADD_FAILURE() << "the end did not reach the caller";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 143);
  }
}

// A sheet as its cells hold it, row by row: each cell's character with its look, then the glyphs
// struck over cells, so that two sheets compare cell by cell.
std::string cellsOf(const Sheet& sheet) {
  std::string text = "sheet " + std::to_string(sheet.number) + " at " + std::to_string(sheet.place) + "\n";
  auto add = [&](const Cell& cell) {
    appendUtf8(text, cell.character);
    text += std::string(cell.bold ? "b" : "") + (cell.underline ? "u" : "") + (cell.italic ? "i" : "") +
            (cell.wide ? "w" : "") + std::to_string(cell.colour) + " ";
  };
  for (int r = 0; r < sheet.page.rowCount(); ++r) {
    for (const Cell& cell : sheet.page.row(r).cells) add(cell);
    for (const Overstrike& strike : sheet.page.row(r).overstrikes) {
      text += "| " + std::to_string(strike.column) + ":";
      add(strike.cell);
    }
    text += "\n";
  }
  return text;
}

// The sheets passed over on the way to a far one are not read into pages, and yet the sheets
// shown after the jump hold exactly what they hold when every sheet is stepped through: the
// printer's codes in the text that hold from sheet to sheet (ESC/P's ESC E and ESC - 1, PCL's
// underline and stroke weight), the data of a code that runs over formfeeds (ESC/P's ESC K, PCL's
// binary and transparent data), a terminal's colour, and a last page that such data leaves
// without its formfeed.
TEST_F(SheetView, SheetsShownAfterAJumpAreTheSheetsSteppedTo) {
  struct Case {
    const char* name;
    const char* resetCodes;
    std::int16_t terminalLooks;
    std::vector<std::pair<int, std::string>> codes;  // the lines that hold them, among 400
    std::string last;                                // the text's last line
  };
  const std::vector<Case> cases = {
      {"ESC/P",
       "\\027@",
       1,
       {{30, "\033E"},
        {90, "\033[1;4;31mred"},
        {95, "\033[m"},
        {120, "\033-1"},
        {200, "\033K,\001"},
        {260, "\033F"},
        {300, "\033G"}},
       "\033K\001\001"},
      {"ESC/P, the terminal's sequences as they are",
       "\\027@",
       0,
       {{30, "\033E"}, {90, "\033[1m"}, {120, "\033!8"}, {200, "\033K,\001"}},
       "end"},
      {"PCL",
       "\\027E",
       1,
       {{30, "\033&dD"}, {90, "\033(s3B"}, {150, "\033*b300W"}, {200, "\033&d@"}, {250, "\033&p90X"}},
       "\033*b999W"},
  };
  useFormat({.sheetWidth = 31});  // two columns of 15
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::snprintf(printOptions[6].resetCodes, sizeof printOptions[6].resetCodes, "%s", c.resetCodes);
    printSettings.terminalLooks = c.terminalLooks;
    std::vector<std::string> lines;
    for (int i = 1; i <= 400; ++i) lines.push_back("n" + std::to_string(i));
    for (const auto& [line, codes] : c.codes) lines[static_cast<std::size_t>(line - 1)] = codes;
    lines.back() = c.last;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::string file = dir.write("codes", text);
    auto noAlert = [](const std::string&) { FAIL(); };

    std::vector<std::string> stepped;
    SentSheets steps({file}, noAlert);
    for (int place = 1; const Sheet* sheet = steps.at(place); ++place) stepped.push_back(cellsOf(*sheet));
    const int last = static_cast<int>(stepped.size());
    ASSERT_GT(last, 2 * static_cast<int>(KeptSheets));
    bool looksHold = false;  // the codes of the text hold to the last sheet
    for (int r = 0; r < steps.at(last)->page.rowCount(); ++r) {
      for (const Cell& cell : steps.at(last)->page.row(r).cells) looksHold |= cell.bold || cell.underline;
    }
    EXPECT_TRUE(looksHold);

    // The sheets kept are those stepped to, and at hand: the last KeptSheets known, but for the
    // last one before the end, which would compose one further.
    auto expectKept = [&](SentSheets& sheets) {
      const int known = sheets.known();
      for (int p = known - static_cast<int>(KeptSheets) + 1; p <= (sheets.complete() ? known : known - 1);
           ++p) {
        const Sheet* sheet = sheets.at(p);
        ASSERT_NE(sheet, nullptr) << "place " << p;
        EXPECT_EQ(cellsOf(*sheet), stepped[static_cast<std::size_t>(p - 1)]);
      }
      EXPECT_EQ(sheets.known(), known) << "none of them composed again";
    };
    SentSheets toTheEnd({file}, noAlert);
    EXPECT_EQ(toTheEnd.placeOf(99999), last);
    EXPECT_TRUE(toTheEnd.complete());
    expectKept(toTheEnd);

    SentSheets toANumber({file}, noAlert);
    const int place = toANumber.placeOf(40);
    EXPECT_NE(stepped[static_cast<std::size_t>(place - 1)].find("sheet 40 "), std::string::npos);
    ASSERT_NE(toANumber.at(place), nullptr);
    expectKept(toANumber);

    SentSheets toAPlace({file}, noAlert);
    ASSERT_NE(toAPlace.at(last - 20), nullptr);
    expectKept(toAPlace);

    // A jump abandoned halfway, by the engine's looks at the user's side, keeps the last sheets
    // reached, and goes on from there.
    int looks = 0, abandonAt = 0;
    auto look = [&] { return ++looks == abandonAt; };
    SentSheets({file}, noAlert, look, {16, std::chrono::nanoseconds(0)}).placeOf(99999);
    abandonAt = looks / 2;
    looks = 0;
    SentSheets abandoned({file}, noAlert, look, {16, std::chrono::nanoseconds(0)});
    EXPECT_EQ(abandoned.at(last), nullptr);
    ASSERT_TRUE(abandoned.interrupted());
    const int reached = abandoned.known();
    ASSERT_GT(reached, static_cast<int>(KeptSheets));
    ASSERT_LT(reached, last - 20);
    expectKept(abandoned);
    EXPECT_EQ(cellsOf(*abandoned.at(reached)), stepped[static_cast<std::size_t>(reached - 1)]);
    ASSERT_NE(abandoned.at(last - 20), nullptr);
    expectKept(abandoned);
  }
}

TEST_F(SheetView, SheetsFurtherBackThanTheKeptOnesAreComposedAgain) {
  dir.write("long", numbered(6 * 40));
  // The callback receives alerts; a file that can be read must cause none, so a call fails the
  // test.
  SentSheets sheets({dir / "long"}, [](const std::string&) { FAIL(); });
  ASSERT_NE(sheets.at(30), nullptr);
  EXPECT_EQ(sheets.at(30)->number, 30);
  // Asking for sheet 30 composes no further than needed, so the end of the 40 sheets is not known
  // yet.
  EXPECT_FALSE(sheets.complete());
  EXPECT_EQ(sheets.at(1)->number, 1);
  EXPECT_EQ(sheets.at(1)->page.cell(0, 0).character, U'n');
  EXPECT_EQ(sheets.placeOf(40), 40);
  // Asking past the end answers null and settles the total, which complete() and known() then
  // report.
  EXPECT_EQ(sheets.at(41), nullptr);
  EXPECT_TRUE(sheets.complete());
  EXPECT_EQ(sheets.known(), 40);
  // A number beyond the last sheet gives the place of the last one.
  EXPECT_EQ(sheets.placeOf(99), 40);
}

TEST_F(SheetView, ARunThatNowSendsFewerSheetsShowsItsLastOne) {
  std::string file = dir.write("long", numbered(6 * 40));
  Script script = {text("40"), key("Enter"), check([&] { dir.write("long", numbered(6 * 10)); })};
  // F5 from sheet 40 down past the kept sheets composes the shortened file anew.
  for (int i = 0; i < 16; ++i) script.push_back(key("F5"));
  script.push_back(check([] {
    EXPECT_EQ(rowPart(24, 0, 24), "Sheet 10 · 10 of 10 sent");
    EXPECT_EQ(rowPart(1, 0, 4), "n55 ");
  }));
  script.push_back(key("F2"));
  ScriptedScreen screen(std::move(script));
  viewSheets({file});
  EXPECT_TRUE(screen.backend.finished());
}

TEST_F(SheetView, AFileThatIsGoneShowsTheAlertOfAPrintRun) {
  std::vector<std::string> files = {dir / "gone", dir.write("here", "here\n")};
  ScriptedScreen screen({check([] { EXPECT_NE(row(24).find("Hey! Can't find file "), std::string::npos); }),
                         key("Enter"), check([] { EXPECT_EQ(rowPart(2, 0, 5), "here "); }), key("F2")});
  viewSheets(files);
  EXPECT_TRUE(screen.backend.finished());

  ScriptedScreen nothing(
      {check([] { EXPECT_NE(row(24).find("Can't find file "), std::string::npos); }), key("Enter"),
       check([] { EXPECT_NE(row(24).find("Hey! No sheet would be sent."), std::string::npos); }),
       key("Enter")});
  EXPECT_EQ(viewSheets({dir / "gone"}), ViewResult::Back);
  EXPECT_TRUE(nothing.backend.finished());
}

// F3 on the print settings form: the file list is checked, the output is never touched, F2
// brings the form back exactly as it was and F10 in the view accepts the form.
class ViewFromTheForm : public SheetView {
 protected:
  // The form checks the option as F10 does: a built-in one, not the fixture's tiny sheet.
  std::int16_t runSettingsForm(Script script) {
    sheetViewer = [](const std::vector<std::string>& files) {
      return viewSheets(files) == ViewResult::Print;
    };
    printSettings.optionNumber = 0;
    for (int f : {1, 2, 4, 5, 7}) PrintSettingsForm[f].visible = 0;
    ScriptedScreen screen(std::move(script));
    std::int16_t result =
        runForm(PrintSettingsForm, PrintSettingsFieldCount, PrintSettingsKeys, drawPrintSettingsScreen);
    EXPECT_TRUE(screen.backend.finished());
    return result;
  }
};

TEST_F(ViewFromTheForm, F2ComesBackToTheFormAsItWasAndNothingIsWritten) {
  std::snprintf(printSettings.fileLines[0], sizeof printSettings.fileLines[0], "%s",
                dir.write("a.txt", "first row\n").c_str());
  printSettings.sendTo = File;
  std::vector<ScreenCell> before;
  auto grid = [] {
    std::vector<ScreenCell> cells;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) cells.push_back(textScreen().cell(r, c));
    return cells;
  };
  std::int16_t result = runSettingsForm({check([&] { before = grid(); }), key("F3"),
                                         check([] { EXPECT_EQ(rowPart(1, 0, 9), "first row"); }), key("F2"),
                                         check([&] { EXPECT_TRUE(grid() == before); }), key("F2")});
  EXPECT_EQ(result, FormQuit);
  EXPECT_NE(access(output.c_str(), F_OK), 0);
}

TEST_F(ViewFromTheForm, F10InTheViewPrintsAsF10OnTheForm) {
  std::snprintf(printSettings.fileLines[0], sizeof printSettings.fileLines[0], "%s",
                dir.write("a.txt", "first row\n").c_str());
  printSettings.sendTo = File;
  printSettings.overwrite = 1;
  // One F10, pressed in the view, is enough: the form returns without asking for a key of its own.
  EXPECT_EQ(runSettingsForm({key("F3"), key("F10")}), FormAccepted);
}

// A name that holds '*' itself is a file as well as a pattern: each match shows once.
TEST_F(ViewFromTheForm, ShowsEachFileThePatternMatchesOnce) {
  dir.write("a*b", "star\n");
  dir.write("axb", "cross\n");
  std::snprintf(printSettings.fileLines[0], sizeof printSettings.fileLines[0], "%s", (dir / "a*b").c_str());
  printSettings.fileLabels = LabelsOff;  // the files' rows alone
  runSettingsForm({key("F3"), check([] {
                     EXPECT_EQ(trimmed(1), "star");
                     EXPECT_EQ(trimmed(2), "cross");
                     EXPECT_EQ(trimmed(3), "");
                   }),
                   key("F2"), key("F2")});
}

TEST_F(ViewFromTheForm, TheChecksOfTheFileListComeFirst) {
  // The division binds before the plus, so this is the written file's path, a blank and the path
  // of a file that does not exist.
  std::string list = dir.write("a.txt", "a\n") + " " + dir / "none";
  std::snprintf(printSettings.fileLines[0], sizeof printSettings.fileLines[0], "%s", list.c_str());
  // The alert comes up on the form itself. The view never opens, so a single F2 ends the script.
  runSettingsForm({key("F3"),
                   check([] { EXPECT_NE(row(24).find("Hey! Can't find file "), std::string::npos); }),
                   key("Enter"), key("F2")});
}

// The end of the program (a stop signal, the terminal gone) thrown out of the view's wait while
// the engine waits mid-run: it reaches the caller, the engine's thread ended and joined on the
// way, and the view can be opened again.
TEST_F(SheetView, AnEndThrownWhileTheViewWaitsUnwindsItsRun) {
  const std::string file = dir.write("many", numbered(60));
  {
    ScriptedScreen screen({key("F6"), check([] { throw ProgramEnd{143}; })});
    try {
      viewSheets({file});
      ADD_FAILURE() << "the end did not reach the caller";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 143);
    }
  }
  EXPECT_EQ(view({numbered(7)}, {key("F6"), check([] { EXPECT_EQ(rowPart(1, 0, 5), "n7   "); }), key("F2")}),
            ViewResult::Back);
}

}  // namespace
}  // namespace vellip
