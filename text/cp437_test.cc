#include "text/cp437.h"

#include <gtest/gtest.h>

namespace vellip {
namespace {

TEST(Cp437, GlyphsRoundTrip) {
  EXPECT_EQ(cp437ToUnicode(0xDA), U'┌');
  EXPECT_EQ(cp437ToUnicode(0xCD), U'═');
  EXPECT_EQ(cp437ToUnicode(0), U' ');
  EXPECT_EQ(cp437ToUnicode('A'), U'A');
  for (int c = 0x80; c < 0x100; ++c) {
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(c))), c) << c;
  }
}

// What a terminal limited to code page 437 draws.
TEST(Cp437, GlyphsOfATerminalWithoutUnicode) {
  for (char32_t c : {U'┌', U'é', U'A', U' ', U'░'}) EXPECT_EQ(cp437Glyph(c), c);
  for (char32_t c : {U'Ε', U'и', U'漢', U'—'}) EXPECT_EQ(cp437Glyph(c), U'?');
}

}  // namespace
}  // namespace vellip
