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
  EXPECT_EQ(s.rowText(3, 10, 4), "Hey!");
  EXPECT_EQ(s.cell(3, 10), (ScreenCell{'H', 18, 7}));
  EXPECT_EQ(s.cell(3, 14), (ScreenCell{' ', 7, 0}));
  EXPECT_EQ(s.textRow(), 3);
  EXPECT_EQ(s.textColumn(), 14);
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
  EXPECT_EQ(s.rowText(25, 78, 3), "xyz");
  EXPECT_EQ(s.textRow(), 25);
  EXPECT_EQ(s.textColumn(), 81);  // one past the last cell
  EXPECT_EQ(s.rowText(1, 1, 2), "  ");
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

// UTF-8 text is written as characters: a wide one takes two cells, a combining mark joins the cell
// before it (as one character where Unicode has one), a byte of no valid sequence shows as its
// code page 437 character.
TEST(TextScreen, WritesCharactersOfEveryScript) {
  struct Case {
    const char* text;
    const char* shown;  // the row's first cells
    int column;         // the text position after the write
  } cases[] = {
      {"Ελληνικά", "Ελληνικά", 9},   {"кириллица", "кириллица", 10}, {"日本.txt", "日本.txt", 9},
      {"cafe\u0301", "café", 5},     {"q\u0301x", "q\u0301x", 3},  // the mark stays with q
      {"caf\xE9 \xC3", "cafΘ ├", 7},
  };
  for (const Case& c : cases) {
    TextScreen s;
    s.writeText(c.text);
    EXPECT_EQ(s.rowText(1).substr(0, std::string(c.shown).size()), c.shown) << c.text;
    EXPECT_EQ(s.textColumn(), c.column) << c.text;
  }
  TextScreen s;
  s.writeText("日");
  EXPECT_EQ(s.cell(1, 1), (ScreenCell{U'日', 7, 0}));
  EXPECT_TRUE(s.cell(1, 2).wideTail);
  EXPECT_EQ(s.cell(1, 1).mark, 0u);
}

TEST(TextScreen, HalfAWideCharacterNeverStaysAndOneThatDoesNotFitMovesOn) {
  TextScreen s;
  s.writeText("日本語");
  s.setTextPosition(1, 2);  // over the second half of 日
  s.writeText("x");
  s.setTextPosition(1, 5);  // over the first half of 語
  s.writeText("y");
  EXPECT_EQ(s.rowText(1, 1, 6), " x本y ");
  EXPECT_FALSE(s.cell(1, 6).wideTail);
  s.setTextPosition(1, 80);
  s.writeText("漢a");
  EXPECT_EQ(s.cell(1, 80).character, U' ');
  EXPECT_EQ(s.rowText(2, 1, 3), "漢a");
  s.setTextPosition(25, 80);
  s.writeText("漢");  // no room on the last row: nothing beyond the last cell
  EXPECT_EQ(s.cell(25, 80).character, U' ');
  EXPECT_EQ(s.textColumn(), 81);
}

TEST(TextScreen, ResizeTakesAtLeastTheFormsSize) {
  TextScreen s;
  s.resize({40, 120});
  s.setTextPosition(40, 120);
  s.writeText("z");
  EXPECT_EQ(s.cell(40, 120).character, U'z');
  s.resize({10, 10});
  EXPECT_EQ(s.size(), ScreenSize{});
  EXPECT_EQ(s.textRow(), 25);
  EXPECT_EQ(s.rowText(25), std::string(80, ' '));
}

}  // namespace
}  // namespace vellip
