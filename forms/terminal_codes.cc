// The key table, the escape-sequence filter and the mouse reports.
#include "forms/terminal_codes.h"

#include <curses.h>

#include <array>
#include <string_view>

#include "forms/text_screen.h"
#include "text/utf8.h"

namespace vellip {

namespace {

struct KeyEntry {
  int keyCode;
  std::uint8_t scan;  // 0: the key is the plain character in `character`
  std::uint8_t character;
};

// Curses key codes and what the keyboard delivers for them; shifted arrows are the arrows, as
// on the PC keyboard.
constexpr std::array<KeyEntry, 26> KeyTable{{
    {KEY_BTAB, 15, 0},   {KEY_HOME, 71, 0},     {KEY_UP, 72, 0},    {KEY_PPAGE, 73, 0},  {KEY_LEFT, 75, 0},
    {KEY_B2, 76, 0},     {KEY_RIGHT, 77, 0},    {KEY_END, 79, 0},   {KEY_DOWN, 80, 0},   {KEY_NPAGE, 81, 0},
    {KEY_IC, 82, 0},     {KEY_DC, 83, 0},       {KEY_A1, 71, 0},    {KEY_A3, 73, 0},     {KEY_C1, 79, 0},
    {KEY_C3, 81, 0},     {KEY_BEG, 71, 0},      {KEY_FIND, 71, 0},  {KEY_SELECT, 79, 0}, {KEY_F(11), 133, 0},
    {KEY_F(12), 134, 0}, {KEY_BACKSPACE, 0, 8}, {KEY_ENTER, 0, 13}, {KEY_SLEFT, 75, 0},  {KEY_SRIGHT, 77, 0},
    {KEY_SHOME, 71, 0},
}};

// F1 to F10 plain, with Shift and with Ctrl (curses numbers the shifted ones from F13 and the
// controlled ones from F25), as scan codes 59 to 68, 84 to 93 and 94 to 103.
std::vector<std::uint8_t> functionKey(int keyCode) {
  const int n = keyCode - KEY_F0;
  if (n >= 1 && n <= 10) return {0, static_cast<std::uint8_t>(58 + n)};
  if (n >= 13 && n <= 22) return {0, static_cast<std::uint8_t>(84 + n - 13)};
  if (n >= 25 && n <= 34) return {0, static_cast<std::uint8_t>(94 + n - 25)};
  return {};
}

bool isCharacter(const TerminalInput& input, char32_t first, char32_t last) {
  return !input.isKeyCode && input.code >= first && input.code <= last;
}

// Where the control sequence whose parameters start at `at` ends.
std::size_t controlSequenceEnd(const std::vector<TerminalInput>& burst, std::size_t at) {
  while (at < burst.size() && isCharacter(burst[at], 0x20, 0x3F)) ++at;
  return at < burst.size() && isCharacter(burst[at], 0x40, 0x7E) ? at + 1 : at;
}

// Where the operating system command whose text starts at `at` ends: after BEL or Esc \.
std::size_t commandEnd(const std::vector<TerminalInput>& burst, std::size_t at) {
  for (; at < burst.size(); ++at) {
    if (isCharacter(burst[at], 7, 7)) return at + 1;
    if (isCharacter(burst[at], 27, 27) && at + 1 < burst.size() && isCharacter(burst[at + 1], '\\', '\\')) {
      return at + 2;
    }
  }
  return at;
}

// Where the escape sequence starting at `at` ends; `at` itself when none starts there.
std::size_t sequenceEnd(const std::vector<TerminalInput>& burst, std::size_t at) {
  if (!isCharacter(burst[at], 27, 27) || at + 1 == burst.size()) return at;
  const TerminalInput& next = burst[at + 1];
  if (isCharacter(next, '[', '[')) return controlSequenceEnd(burst, at + 2);
  if (isCharacter(next, ']', ']')) return commandEnd(burst, at + 2);
  if (isCharacter(next, 'O', 'O')) return at + 2 < burst.size() && !burst[at + 2].isKeyCode ? at + 3 : at + 2;
  return at;
}

}  // namespace

std::vector<std::uint8_t> translateKey(std::uint32_t code, bool isKeyCode) {
  if (!isKeyCode) {
    if (code == 127) return {8};  // Backspace as the terminal sends it
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    std::string utf8;
    appendUtf8(utf8, static_cast<char32_t>(code));
    return {utf8.begin(), utf8.end()};
  }
  for (const KeyEntry& entry : KeyTable) {
    if (entry.keyCode != static_cast<int>(code)) continue;
    if (entry.scan == 0) return {entry.character};
    return {0, entry.scan};
  }
  if (code >= static_cast<std::uint32_t>(KEY_F0) && code <= static_cast<std::uint32_t>(KEY_F(63))) {
    return functionKey(static_cast<int>(code));
  }
  return {};
}

std::vector<TerminalInput> takeCharacters(std::string& bytes) {
  std::vector<TerminalInput> characters;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::string_view rest = std::string_view(bytes).substr(at);
    if (const Utf8Char c = decodeUtf8(rest); c.length > 0) {
      characters.push_back({c.code, false});
      at += static_cast<std::size_t>(c.length);
    } else if (rest.size() < Utf8MostBytes && isUtf8(rest, true)) {
      break;  // the rest of the character has not come yet
    } else {
      ++at;
    }
  }
  bytes.erase(0, at);
  return characters;
}

const std::vector<AlternateKey>& alternateKeys() {
  static const std::vector<AlternateKey> keys{
      {"\033OM", KEY_ENTER},
      {"\033[1~", KEY_HOME},
      {"\033[4~", KEY_END},
      {"\033[H", KEY_HOME},
      {"\033[F", KEY_END},
      {"\033OH", KEY_HOME},
      {"\033OF", KEY_END},
      {"\033[7~", KEY_HOME},
      {"\033[8~", KEY_END},
      {"\033[Z", KEY_BTAB},
      // The function keys of xterm-type terminals (and tmux), whatever TERM describes: under
      // vt100 F5 to F10 would otherwise be unknown sequences, dropped.
      {"\033OP", KEY_F(1)},
      {"\033OQ", KEY_F(2)},
      {"\033OR", KEY_F(3)},
      {"\033OS", KEY_F(4)},
      {"\033[11~", KEY_F(1)},
      {"\033[12~", KEY_F(2)},
      {"\033[13~", KEY_F(3)},
      {"\033[14~", KEY_F(4)},
      {"\033[15~", KEY_F(5)},
      {"\033[17~", KEY_F(6)},
      {"\033[18~", KEY_F(7)},
      {"\033[19~", KEY_F(8)},
      {"\033[20~", KEY_F(9)},
      {"\033[21~", KEY_F(10)},
      {"\033[23~", KEY_F(11)},
      {"\033[24~", KEY_F(12)},
  };
  return keys;
}

std::vector<TerminalInput> dropUnknownSequences(const std::vector<TerminalInput>& burst) {
  std::vector<TerminalInput> kept;
  for (std::size_t at = 0; at < burst.size();) {
    const std::size_t end = sequenceEnd(burst, at);
    if (end == at) {
      kept.push_back(burst[at++]);
    } else {
      at = end;
    }
  }
  return kept;
}

void takeMouseReport(std::uint64_t buttonState, int y, int x, HeldButtons& held, MouseDriver& driver) {
  const int row = y + 1, column = x + 1;
  if (row < 1 || row > textScreen().rows() || column < 1 || column > textScreen().columns()) return;
  const mmask_t s = static_cast<mmask_t>(buttonState);
  if (s & BUTTON1_PRESSED) driver.press(LeftButton, row, column), held[LeftButton] = true;
  if (s & BUTTON3_PRESSED) driver.press(RightButton, row, column), held[RightButton] = true;
  const bool left = s & BUTTON1_RELEASED, right = s & BUTTON3_RELEASED;
  const bool unnamed = (s & (BUTTON2_RELEASED | BUTTON4_RELEASED)) && !left && !right;
  for (MouseButton b : {LeftButton, RightButton}) {
    const bool named = b == LeftButton ? left : right;
    if (named || (unnamed && held[b])) {
      driver.release(b, row, column);
      held[b] = false;
    }
  }
}

}  // namespace vellip
