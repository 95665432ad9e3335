/*
 * Exercises the grid on local TextScreen objects rather than the shared one, so each test starts
 * with blank cells, colours 7 on 0 and the position at row 1, column 1. Writing, wrapping and
 * clearing are read back from the cells and the position, the bell from a backend's counter.
 */
#include "forms/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace vellip {
namespace {

TEST(TextScreen, WritesInTheCurrentColoursFromThePosition) {
  TextScreen s;
  s.setTextPosition(3, 10);
  s.setTextColor(18);
  s.setBackgroundColor(7);
  s.writeText("Hey!");
  EXPECT_EQ(s.rowText(3).substr(9, 4), "Hey!");
  EXPECT_EQ(s.cell(3, 10), (ScreenCell{'H', 18, 7}));
  EXPECT_EQ(s.cell(3, 14), (ScreenCell{' ', 7, 0}));
  EXPECT_EQ(s.textRow(), 3);
  EXPECT_EQ(s.textColumn(), 14);
  // Only the low bits count: 39 & 31 is 7, and 9 & 7 is 1.
  s.setTextColor(7 + 32);  // colours keep to their ranges
  s.setBackgroundColor(9);
  EXPECT_EQ(s.textColor(), 7);
  EXPECT_EQ(s.backgroundColor(), 1);
}

TEST(TextScreen, WrapsAfterColumn80AndNeverWritesPastTheLastCell) {
  TextScreen s;
  s.setTextPosition(1, 79);
  s.writeText("abc");
  EXPECT_EQ(s.cell(1, 79).character, 'a');
  EXPECT_EQ(s.cell(1, 80).character, 'b');
  EXPECT_EQ(s.cell(2, 1).character, 'c');
  EXPECT_EQ(s.textRow(), 2);
  EXPECT_EQ(s.textColumn(), 2);

  s.setTextPosition(25, 78);
  s.writeText("xyz and much more");
  EXPECT_EQ(s.rowText(25).substr(77), "xyz");
  EXPECT_EQ(s.textRow(), 25);
  EXPECT_EQ(s.textColumn(), 81);  // one past the last cell
  // The dropped text must not come round to the top row.
  EXPECT_EQ(s.rowText(1).substr(0, 2), "  ");
}

TEST(TextScreen, ClearBlanksInTheBackgroundAndHomesThePosition) {
  TextScreen s;
  s.setTextPosition(12, 40);
  s.writeText("text");
  s.setBackgroundColor(1);
  s.clear();
  s.writeText("A");
  EXPECT_EQ(s.cell(1, 1).character, 'A');
  // The blank cells take the current text colour as well, here still 7.
  EXPECT_EQ(s.cell(12, 40), (ScreenCell{' ', 7, 1}));
  EXPECT_EQ(s.rowText(12), std::string(80, ' '));
}

TEST(TextScreen, CursorShapeAnswersThePreviousOneAndTheBellReachesTheBackend) {
  TextScreen s;
  EXPECT_EQ(s.setCursorShape(HiddenCursorShape), NormalCursorShape);
  EXPECT_EQ(s.setCursorShape(NormalCursorShape), HiddenCursorShape);
  HeadlessBackend backend;
  // The screen keeps just this pointer, so the backend has to live as long as the screen uses it.
  s.setBackend(&backend);
  s.bell();
  s.bell();
  EXPECT_EQ(backend.bells, 2);
}

}  // namespace
}  // namespace vellip
