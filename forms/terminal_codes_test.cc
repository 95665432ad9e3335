/*
 * Feeds hand-made key codes, bytes, escape sequences and mouse reports to the translation
 * functions and compares what comes out, without opening a terminal. The helpers burst and
 * characters turn a string into terminal inputs and back, so expected results can be written as
 * plain strings. What must last between calls, the undecoded bytes and the held buttons, belongs
 * to the caller, and the tests keep it in local variables. The mouse tests also depend on the
 * shared textScreen() having its starting size of 25 rows and 80 columns.
 */
#include "forms/terminal_codes.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace vellip {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TerminalCodes, KeysBecomeTheKeyboardsCharacters) {
  struct Case {
    std::uint32_t code;
    bool keyCode;
    Bytes bytes;
  };
  // F10 gives 58 + 10 = 68 and F13, the shifted F1, gives 84 + 13 - 13 = 84. F11 gets its 133 from
  // the key table, which is searched first; the function-key arithmetic has no range for it. An
  // empty result means the input is ignored, as for a mouse code, a zero or a surrogate.
  const Case cases[] = {
      {KEY_F(1), true, {0, 59}},
      {KEY_F(10), true, {0, 68}},
      {KEY_BTAB, true, {0, 15}},
      {KEY_HOME, true, {0, 71}},
      {KEY_UP, true, {0, 72}},
      {KEY_PPAGE, true, {0, 73}},
      {KEY_LEFT, true, {0, 75}},
      {KEY_RIGHT, true, {0, 77}},
      {KEY_END, true, {0, 79}},
      {KEY_DOWN, true, {0, 80}},
      {KEY_NPAGE, true, {0, 81}},
      {KEY_IC, true, {0, 82}},
      {KEY_DC, true, {0, 83}},
      {KEY_F(13), true, {0, 84}},
      {KEY_F(11), true, {0, 133}},
      {KEY_BACKSPACE, true, {8}},
      {KEY_ENTER, true, {13}},
      {KEY_MOUSE, true, {}},
      {127, false, {8}},
      {8, false, {8}},
      {13, false, {13}},
      {27, false, {27}},
      {25, false, {25}},
      {'a', false, {'a'}},
      {U'é', false, {0xC3, 0xA9}},
      {U'▒', false, {0xE2, 0x96, 0x92}},
      {U'日', false, {0xE6, 0x97, 0xA5}},
      {U'😀', false, {0xF0, 0x9F, 0x98, 0x80}},
      {0xD800, false, {}},
      {0, false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(translateKey(c.code, c.keyCode), c.bytes) << c.code << " " << c.keyCode;
  }
}

// Characters as curses delivers them, with "K" standing for a key code (KEY_UP).
std::vector<TerminalInput> burst(const std::u32string& characters) {
  std::vector<TerminalInput> inputs;
  for (char32_t c : characters)
    inputs.push_back(c == U'K' ? TerminalInput{KEY_UP, true} : TerminalInput{c, false});
  return inputs;
}

// Undoes burst, so a key code that survives the filter shows up as "K" again.
std::u32string characters(const std::vector<TerminalInput>& inputs) {
  std::u32string text;
  for (const TerminalInput& i : inputs) text += i.isKeyCode ? U'K' : static_cast<char32_t>(i.code);
  return text;
}

TEST(TerminalCodes, UnknownEscapeSequencesAreDroppedAndEverythingElseKept) {
  // A key code never counts as part of a sequence: in Esc [ 1 K the sequence stops before the key,
  // which is kept. A sequence that the burst cuts short is dropped up to the end. Of two Escs in a
  // row the first stays, and the second starts the sequence.
  struct Case {
    std::u32string in, kept;
  } cases[] = {
      {U"a\033[99~b", U"ab"},
      {U"a\033[1;9Xb", U"ab"},
      {U"\033[?62;22cx", U"x"},
      {U"\033O9z", U"z"},
      {U"\033]0;title\007y", U"y"},
      {U"\033]2;t\033\\y", U"y"},
      {U"\033[200~pasted", U"pasted"},
      {U"\033", U"\033"},
      {U"\033x", U"\033x"},
      {U"x\033", U"x\033"},
      {U"\033[12", U""},
      {U"\033[1K", U"K"},
      {U"\033OKa", U"Ka"},
      {U"\033\033[A", U"\033"},
      {U"é\033]unended", U"é"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(characters(dropUnknownSequences(burst(c.in))), c.kept);
  }
}

// Bytes as the terminal sends them, in reads that may cut a character: each byte of no sequence
// goes, the characters after it stay, and a character cut short waits for its rest.
TEST(TerminalCodes, BytesBecomeCharactersAndBytesOfNoCharacterGo) {
  // Some literals are split before a letter such as "b" because a hex escape would otherwise take
  // it as another digit.
  struct Case {
    std::vector<std::string> reads;
    std::u32string characters;
    std::string waiting;
  } cases[] = {
      {{"a\xff"
        "bcd"},
       U"abcd",
       ""},
      {{"\xe6\x97\xa5\xc3\xa9"}, U"日é", ""},
      {{"\xe6\x97", "\xa5x"}, U"日x", ""},
      {{"x\xe6\x97"}, U"x", "\xe6\x97"},
      {{"\xe6\x97"
        "b",
        "\x80"},
       U"b",
       ""},                                   // a lead without its rest, a lone continuation
      {{"\xc0\xaf\xed\xa0\x80z"}, U"z", ""},  // an overlong form, a surrogate
      {{"\xf0\x9f\x98", "\x80\x1b"}, U"😀\033", ""},
  };
  for (const Case& c : cases) {
    // Lives across the reads of one case, so the start of a character left by one call is
    // completed by the next read: E6 97 waits, then A5 makes it 日.
    std::string bytes;
    std::u32string taken;
    for (const std::string& read : c.reads) {
      bytes += read;
      taken += characters(takeCharacters(bytes));
    }
    EXPECT_EQ(taken, c.characters) << c.reads[0];
    // Only a sequence that could still be completed may remain here; bytes already taken or
    // rejected must be gone.
    EXPECT_EQ(bytes, c.waiting) << c.reads[0];
  }
}

// A report's cell counts from 0; the driver keeps positions in units of eight per cell.
TEST(TerminalCodes, MouseReportsOnTheScreenReachTheDriverAndOthersDoNot) {
  struct Case {
    int y, x;
    bool counted;
  };
  // Row 24 and column 79 are the last cell counted from 0; 25 or 80 lies just outside. The
  // negative cells must not wrap round into valid ones.
  const Case cases[] = {{0, 0, true},   {24, 79, true}, {-1, 5, false},      {5, -1, false},
                        {25, 0, false}, {0, 80, false}, {-128, -128, false}, {300, 1000, false}};
  for (const Case& c : cases) {
    MouseDriver driver;
    HeldButtons held{};
    takeMouseReport(BUTTON1_PRESSED, c.y, c.x, held, driver);
    takeMouseReport(BUTTON1_RELEASED, c.y, c.x, held, driver);
    const MouseDriver::Info press = driver.pressInfo(LeftButton), release = driver.releaseInfo(LeftButton);
    EXPECT_EQ(press.count, c.counted ? 1 : 0) << c.y << "," << c.x;
    EXPECT_EQ(release.count, c.counted ? 1 : 0) << c.y << "," << c.x;
    if (!c.counted) continue;
    // The last cell, column 79 and row 24, comes back as 632 and 192.
    EXPECT_EQ(release.x, c.x * 8);
    EXPECT_EQ(release.y, c.y * 8);
  }
}

TEST(TerminalCodes, AReleaseWithoutItsButtonLiftsEveryButtonHeld) {
  MouseDriver driver;
  HeldButtons held{};
  takeMouseReport(BUTTON3_PRESSED, 2, 3, held, driver);
  // Only the right button is held, so it alone gets the release; the left one must not count a
  // release it had no press for. Clearing held keeps a second such report from releasing again.
  takeMouseReport(BUTTON2_RELEASED, 4, 5, held, driver);  // X10 names no button on release
  EXPECT_EQ(driver.releaseInfo(RightButton).count, 1);
  EXPECT_EQ(driver.releaseInfo(LeftButton).count, 0);
  EXPECT_EQ(held, (HeldButtons{false, false}));
}

}  // namespace
}  // namespace vellip
