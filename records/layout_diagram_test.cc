/*
 * Checks the layout diagram by drawing its pieces on a TextScreen and comparing whole stretches of
 * rows, so the positions and the overwriting order are tested along with the texts. The values are
 * handed in directly, which keeps the tests independent of the shared settings and geometry.
 */
#include "records/layout_diagram.h"

#include <gtest/gtest.h>

#include "forms/text_screen.h"
#include "records/print_option.h"

namespace vellip {
namespace {

// Writes the pieces in list order, as drawLayoutDiagram does, but to the given screen and without
// setting colors.
void draw(TextScreen& screen, const DiagramValues& values, const PrintOption& option, int divider) {
  for (const DiagramPiece& piece : layoutDiagramPieces(values, option, divider)) {
    screen.setTextPosition(piece.row, piece.column);
    screen.writeText(piece.text);
  }
}

// Columns 52 to 79 of a row.
std::string area(const TextScreen& screen, int row) {
  // Cells are compared from column 52, so a label that starts at 56 shows four blanks in front.
  return screen.rowText(row, 52, 28);
}

TEST(LayoutDiagram, TwoColumnsOfTheFirstBuiltInOption) {
  TextScreen screen;
  // The capacity is consistent with the other values: 2 columns of 66 lines and 79 characters make
  // 10428.
  draw(screen, {2, 66, 79, 10428}, BuiltInOptions[0], 1);
  const std::string expected[] = {
      /* 5*/ "                    Epson FX",
      /* 8*/ "           ▲ XXXXXX │XXXXXX ",
      /* 9*/ "           │ XXXXXX │XXXXXX ",
      /*12*/ "  66 lines─┤ XXXXXX │XXXXXX ",
      /*16*/ "           ▼ XXXXXX │XXXXXX ",
      /*18*/ "             ◄─┬──►▲ ◄──┬─► ",
      /*19*/ "     79 chars──┴───│────┘   ",
      /*20*/ "     2 spaces──────┘        ",
      /*21*/ "             10428 max chars",
  };
  const int rows[] = {5, 8, 9, 12, 16, 18, 19, 20, 21};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(area(screen, rows[i]), expected[i]) << "row " << rows[i];
  EXPECT_EQ(screen.cell(12, 63).character, U'┤');  // the lines label joins the vertical mark
  EXPECT_EQ(screen.cell(12, 52).textColor, 7);
}

TEST(LayoutDiagram, ThreeColumnsAndFourColumnsWithTheirMarks) {
  TextScreen three;
  // Divider 10 is the plain bar of DividerChoices, and each column is narrowed to four letters.
  draw(three, {3, 80, 50, 12000}, BuiltInOptions[4], 10);
  EXPECT_EQ(area(three, 8), "           ▲ XXXX|XXXX|XXXX ");
  EXPECT_EQ(area(three, 18), "             ◄─┬►▲◄┬─►▲◄┬─► ");
  EXPECT_EQ(area(three, 19), "     50 chars──┴─│─┴──│─┘   ");
  EXPECT_EQ(area(three, 20), "     4 spaces────┴────┘     ");

  TextScreen four;
  draw(four, {4, 66, 79, 20856}, BuiltInOptions[1], 0);
  EXPECT_EQ(area(four, 10), "  66 lines─┤ XXXXXX  XXXXXX ");
  EXPECT_EQ(area(four, 11), "           ▼ XXXXXX  XXXXXX ");
  // The gap label stands in the row where the picture is blanked between the two halves.
  EXPECT_EQ(area(four, 12), "   8 lines─►                ");
  EXPECT_EQ(area(four, 13), "           ▲ XXXXXX  XXXXXX ");
  EXPECT_EQ(area(four, 14), "  66 lines─┤ XXXXXX  XXXXXX ");
  EXPECT_EQ(area(four, 21), "             20856 max chars");
}

TEST(LayoutDiagram, SwitchingColumnsLeavesNoRemnants) {
  TextScreen fresh, switched;
  draw(fresh, {2, 66, 79, 10428}, BuiltInOptions[0], 2);
  // Four columns and then three leave their labels, gap row and longer gutter line behind; the
  // last draw must cover them all.
  draw(switched, {4, 66, 79, 20856}, BuiltInOptions[1], 2);
  draw(switched, {3, 80, 50, 12000}, BuiltInOptions[4], 2);
  draw(switched, {2, 66, 79, 10428}, BuiltInOptions[0], 2);
  for (int row = 1; row <= ScreenRows; ++row) EXPECT_EQ(switched.rowText(row), fresh.rowText(row)) << row;
}

TEST(LayoutDiagram, NumbersComeOutWithAsManyDigitsAsNeeded) {
  PrintOption option = BuiltInOptions[0];
  option.gutterWidth = 65536 + 12;  // the low 16 bits count
  option.verticalGap = -3;
  TextScreen screen;
  // The label for 12345 chars needs 15 cells instead of 13, so it is kept whole and pushes the
  // marks after it two cells to the right. The gutter label fits its 13 cells exactly and shifts
  // nothing.
  draw(screen, {4, -32, 12345, -100000}, option, 0);
  EXPECT_EQ(area(screen, 10), " -32 lines─┤ XXXXXX  XXXXXX ");
  EXPECT_EQ(area(screen, 12), "  -3 lines─►                ");
  EXPECT_EQ(area(screen, 19), "    12345 chars──┴───│────┘ ");
  EXPECT_EQ(area(screen, 20), "    12 spaces──────┘        ");
  EXPECT_EQ(area(screen, 21), "             -100000 max cha");  // the text goes on past the area
}

}  // namespace
}  // namespace vellip
