// What the terminal sends, as pure functions: the translation of curses key codes into
// the keyboard's characters (an extended key as 0 and its scan code), and of curses mouse reports
// into the mouse driver's presses and releases.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "forms/input_events.h"

namespace vellip {

// One input from the terminal: a curses key code (isKeyCode) or a character.
// Answers the bytes the keyboard delivers for it: a character in UTF-8, an extended key as 0 and its
// scan code; empty when it means nothing to the program.
std::vector<std::uint8_t> translateKey(std::uint32_t code, bool isKeyCode);

struct TerminalInput {
  std::uint32_t code;
  bool isKeyCode;
};

// The characters of bytes read from the terminal, in UTF-8: a valid sequence is one character; a
// byte of no valid sequence is dropped and the characters after it are kept. A sequence that the
// end of the bytes cuts short stays in `bytes` for the rest of it to follow.
std::vector<TerminalInput> takeCharacters(std::string& bytes);

// Curses hands over an escape sequence it does not know as Esc and the characters after it. In
// one burst of inputs (all that one look at the terminal found), this drops every such sequence:
// Esc [ with its parameters and final character, Esc O and one character, Esc ] up to BEL or
// Esc \. A lone Esc, and Esc before anything else, stay.
std::vector<TerminalInput> dropUnknownSequences(const std::vector<TerminalInput>& burst);

// The escape sequences of keys that not every terminal description names, with the curses
// key code each one stands for.
struct AlternateKey {
  const char* sequence;
  int keyCode;
};
const std::vector<AlternateKey>& alternateKeys();

// Which buttons a press has put down and no release has yet lifted.
using HeldButtons = std::array<bool, 2>;

// One curses mouse report: its button state bits and the cell, counted from 0. A report off the
// screen's grid is dropped; a release that cannot name its button (X10) lifts every button held.
void takeMouseReport(std::uint64_t buttonState, int y, int x, HeldButtons& held, MouseDriver& driver);

}  // namespace vellip
