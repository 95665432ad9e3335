#include "text/visible_text.h"

#include <gtest/gtest.h>

namespace vellip {
namespace {

TEST(VisibleText, ControlBytesBecomeCaretPairs) {
  EXPECT_EQ(visibleText("a\x1b[2Jb"), "a^[[2Jb");
  EXPECT_EQ(visibleText(std::string("\f\n\t\x7f\0z", 6)), "^L^J^I^?^@z");
  EXPECT_EQ(visibleText("plain \x82 text"), "plain \x82 text");  // code page 437 glyphs stay
}

TEST(VisibleText, LongTextsAreCutFromTheLeft) {
  EXPECT_EQ(cutFromLeft("abcdef", 6), "abcdef");
  EXPECT_EQ(cutFromLeft("abcdefg", 6), "...efg");
  EXPECT_EQ(cutFromLeft("abcdefg", 2), "fg");
  EXPECT_EQ(cutFromLeft("r\u00e9sum\u00e9s", 5), "...s");  // not inside the two bytes of \u00e9
  EXPECT_EQ(cutFromLeft("\u65e5\u672c\u8a9e", 7), "...\u8a9e");
  EXPECT_EQ(cutFromLeft("ab\x82\x82\x82", 4), "...\x82");  // code page 437 bytes cut where they fall
  std::string huge(100000, 'x');
  EXPECT_EQ(messageName("\n" + huge).size(), MessageNameRoom);
  EXPECT_EQ(messageName("\x1b"
                        "a"),
            "^[a");
}

TEST(VisibleText, ANameAfterATextIsCutToTheRoomLeft) {
  EXPECT_EQ(withName("Can't find ", "a.txt", 20), "Can't find a.txt");
  EXPECT_EQ(withName("Can't find ", "/long/path/a.txt", 20), "Can't find .../a.txt");
  EXPECT_EQ(withName("Can't find ", "/long/path/a.txt", 14), "Can't find ");  // no room for a cut name
  EXPECT_EQ(withName("Can't find ", "abc", 14), "Can't find abc");            // a short one still fits
}

}  // namespace
}  // namespace vellip
