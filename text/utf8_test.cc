#include "text/utf8.h"

#include <gtest/gtest.h>

namespace vellip {
namespace {

TEST(Utf8, DecodesOnlyValidCompleteSequences) {
  struct Case {
    std::string_view bytes;
    char32_t code;
    int length;
  } cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", U'é', 2},
      {"\xE2\x94\x80x", U'─', 3},
      {"\xF0\x9F\x98\x80", U'😀', 4},
      {"\xC3", 0, 0},              // cut short
      {"\xC3(", 0, 0},             // not followed by a continuation byte
      {"\xC0\x80", 0, 0},          // overlong
      {"\xE0\x80\x80", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\x80", 0, 0},
  };
  for (const Case& c : cases) {
    Utf8Char got = decodeUtf8(c.bytes);
    EXPECT_EQ(got.length, c.length) << c.bytes;
    if (c.length > 0) {
      EXPECT_EQ(got.code, c.code) << c.bytes;
    }
  }
}

TEST(Utf8, ValidityOfABlockThatMayGoOn) {
  EXPECT_TRUE(isUtf8("plain ASCII"));
  EXPECT_TRUE(isUtf8("caf\xC3\xA9 \xE6\x97\xA5"));
  EXPECT_FALSE(isUtf8("caf\xE9"));  // Latin-1
  EXPECT_FALSE(isUtf8("caf\xC3"));
  EXPECT_TRUE(isUtf8("caf\xC3", true));  // the block ends inside a sequence
  EXPECT_TRUE(isUtf8("\xE6\x97", true));
  EXPECT_FALSE(isUtf8("\xE6(", true));
  EXPECT_FALSE(isUtf8("\xFF", true));
}

TEST(Utf8, WidthsAsATerminalCountsThem) {
  EXPECT_EQ(charWidth(U'é'), 1);
  EXPECT_EQ(charWidth(U'─'), 1);
  EXPECT_EQ(charWidth(U'日'), 2);
  EXPECT_EQ(charWidth(U'Ａ'), 2);  // fullwidth
  EXPECT_EQ(charWidth(U'\u0301'), 0);
  EXPECT_EQ(combine(U'e', U'\u0301'), U'é');
  EXPECT_TRUE(isCombiningMark(U'\u0301'));
  EXPECT_FALSE(isCombiningMark(U'\ufeff'));
  EXPECT_EQ(combine(U'x', U'\u0301'), 0u);
  EXPECT_EQ(textWidth("caf\xC3\xA9 \xE6\x97\xA5"
                      "e\xCC\x81\b"),
            9);
  EXPECT_EQ(textWidth("\xE9\xC3"), 2);  // bytes of no valid sequence take one position each
  EXPECT_EQ(nameAsUtf8("r\xC3\xA9sum\xC3\xA9"), "r\xC3\xA9sum\xC3\xA9");
  EXPECT_EQ(nameAsUtf8("caf\xE9"), "caf\xCE\x98");  // code page 437 0xE9 is a theta
}

TEST(Utf8, NamesBetweenUtf8AndTheScreen) {
  EXPECT_EQ(utf8ToCp437("r\xC3\xA9sum\xC3\xA9.txt"), "r\x82sum\x82.txt");
  EXPECT_EQ(utf8ToCp437("re\xCC\x81sume\xCC\x81.txt"), "r\x82sum\x82.txt");  // decomposed
  EXPECT_EQ(utf8ToCp437("\xE6\x97\xA5\xE6\x9C\xAC.txt"), "??.txt");          // one "?" per character
  EXPECT_EQ(utf8ToCp437("x\xCC\x81"), "x");
  EXPECT_EQ(utf8ToCp437("r\xE9sum\xE9.txt"), "r\xE9sum\xE9.txt");  // not UTF-8: the bytes as they are
  EXPECT_EQ(cp437ToUtf8("r\x82sum\x82 \xDA\xC4"), "r\xC3\xA9sum\xC3\xA9 \xE2\x94\x8C\xE2\x94\x80");
  for (int c = 0x80; c < 0x100; ++c) {
    std::string byte(1, static_cast<char>(c));
    EXPECT_EQ(utf8ToCp437(cp437ToUtf8(byte)), byte) << c;
  }
}

}  // namespace
}  // namespace vellip
