/*
 * Checks windows1252ToUnicode against a table of sample bytes, expecting U+FFFD for 0x81 and 0x9D.
 */
#include "text/windows1252.h"

#include <gtest/gtest.h>

namespace vellip {
namespace {

TEST(Windows1252, LatinOneWithThePrintableCharactersOfWindowsAt128To159) {
  struct Case {
    // Kept as int so a failure on 0x80 prints 128; a uint8_t would stream as a raw character.
    int byte;
    char32_t character;
  } cases[] = {
      {'A', U'A'},       {0x80, U'\u20AC'}, {0x85, U'\u2026'}, {0x93, U'\u201C'}, {0x9F, U'\u0178'},
      {0x81, U'\uFFFD'}, {0x9D, U'\uFFFD'}, {0xA0, U'\u00A0'}, {0xE9, U'\u00E9'}, {0xFF, U'\u00FF'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(windows1252ToUnicode(static_cast<std::uint8_t>(c.byte)), c.character) << c.byte;
}

}  // namespace
}  // namespace vellip
