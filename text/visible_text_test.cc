#include "text/visible_text.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "text/utf8.h"

namespace vellip {
namespace {

TEST(VisibleText, ControlBytesBecomeCaretPairs) {
  EXPECT_EQ(visibleText("a\x1b[2Jb"), "a^[[2Jb");
  EXPECT_EQ(visibleText(std::string("\f\n\t\x7f\0z", 6)), "^L^J^I^?^@z");
  EXPECT_EQ(visibleText("plain \x82 text"), "plain \x82 text");  // code page 437 glyphs stay
}

// Every control of bidirectional text by its code, so that "a", U+202E, "b.txt" cannot pass for
// "ab.txt"; the characters beside them, and in a name that is not UTF-8, stay.
TEST(VisibleText, BidirectionalControlsShowTheirCodes) {
  EXPECT_EQ(visibleText("a\u202Eb.txt"), "a<U+202E>b.txt");
  for (char32_t c :
       {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069}) {
    std::string control;
    appendUtf8(control, c);
    char expected[16];
    std::snprintf(expected, sizeof expected, "x<U+%04X>y", static_cast<unsigned>(c));
    EXPECT_EQ(visibleText("x" + control + "y"), expected);
  }
  // Their neighbours are characters of their own.
  for (const char* kept : {"\u200D", "\u2029", "\u2065", "\u206A", "\u0645", "\u200B", "\u05D0"})
    EXPECT_EQ(visibleText(kept), kept);
  EXPECT_EQ(visibleText("\xff\xe2\x80\xae\x1b"), "\xff<U+202E>^[");
  EXPECT_EQ(visibleText("\xe2\x80"), "\xe2\x80");  // cut short: no character
  EXPECT_EQ(messageName("\u2067name\u2069"), "<U+2067>name<U+2069>");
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
