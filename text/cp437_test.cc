/*
 * Checks the conversion between code page 437 and Unicode, the substitute glyph, and the guess
 * between code page 437 and Windows-1252 on short samples given as raw bytes.
 */
#include "text/cp437.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vellip {
namespace {

TEST(Cp437, GlyphsRoundTrip) {
  EXPECT_EQ(cp437ToUnicode(0xDA), U'┌');
  EXPECT_EQ(cp437ToUnicode(0xCD), U'═');
  EXPECT_EQ(cp437ToUnicode(0), U' ');
  EXPECT_EQ(cp437ToUnicode('A'), U'A');
  // Only the upper half is sure to come back: byte 0 turns into a blank, which returns as 0x20.
  for (int c = 0x80; c < 0x100; ++c) {
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(c))), c) << c;
  }
}

// What a terminal limited to code page 437 draws.
TEST(Cp437, GlyphsOfATerminalWithoutUnicode) {
  for (char32_t c : {U'┌', U'é', U'A', U' ', U'░'}) EXPECT_EQ(cp437Glyph(c), c);
  // The first is the Greek capital, not the Latin E. The dash lies within the range of the reverse
  // table but has no entry; 漢 lies beyond it.
  for (char32_t c : {U'Ε', U'и', U'漢', U'—'}) EXPECT_EQ(cp437Glyph(c), U'?');
}

// Box drawing, shading and blocks touch one another in a row or a column; Latin-1 letters stand
// among ASCII ones.
TEST(Cp437, TextThatDrawsBoxesIsCodePage437AndProseIsNot) {
  // The ruled table passes narrowly: its first two bars have nothing above them, the other four
  // do, and 4 * 2 > 6. With two lines it would be 2 * 2 > 4, which fails. Some literals are split
  // because a hex escape would swallow a following letter such as b or e.
  struct Case {
    const char* name;
    std::string_view text;
    bool cp437;
  } cases[] = {
      {"a box with shading", "\xC9\xCD\xCD\xCD\xBB\n\xBA \xB0\xB1\xB2 \xBA\n\xC8\xCD\xCD\xCD\xBC\n", true},
      {"a table whose columns are ruled alone", "a \xB3 b \xB3 c\nd \xB3 e \xB3 f\ng \xB3 h \xB3 i\n", true},
      {"a bar of blocks", "load \xDB\xDB\xDB\xDB\xB0\xB0 66%\n", true},
      {"Latin-1 prose",
       "Caf\xE9 na\xEFve \xFC"
       "ber Stra\xDF"
       "e\n",
       false},
      {"capitals of Latin-1", "\xC0 LA CR\xC8ME DU \xC9T\xC9 \xD6L\n", false},
      {"Windows-1252 quotes", "\x93quoted\x94 \x96 dash\n", false},
      {"a letter in the same column of lines that follow, among many",
       "\xC9"
       "cole\n\xC9t\xE9 caf\xE9 d\xE9j\xE0\n",
       false},
      {"code page 437 accents without boxes", "caf\x82 na\x8Bve\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looksLikeCp437(c.text), c.cp437) << c.name;
}

}  // namespace
}  // namespace vellip
