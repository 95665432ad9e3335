// Outside text (file names, arguments) made fit for a message or a heading: control bytes and the
// controls of bidirectional text shown as visible characters, and long texts cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellip {

// The text with every control byte (0 to 31 and 127) written as a caret and a character, as
// terminals echo them: ESC as "^[", a formfeed as "^L", a line feed as "^J", DEL as "^?"; and
// every control of bidirectional text by its code, as "<U+202E>".
std::string visibleText(std::string_view text);

// Whether the character is one of the controls of bidirectional text (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069): they take no cell of their own, yet reorder the characters
// around them, so that "a", U+202E, "b.txt" would pass for "ab.txt" or "atxt.b".
bool isBidiControl(char32_t c);
// Such a control as a name shows it: "<U+202E>".
std::string visibleBidiControl(char32_t c);

// The text when it holds at most `room` characters; otherwise "..." and as much of its end as
// fits in `room` (nothing but the end when `room` is 3 or less); a UTF-8 text is never cut inside
// a character.
std::string cutFromLeft(std::string_view text, std::size_t room);

// The text followed by the name, the name cut from the left behind "..." so that the whole holds
// at most `room` characters (a message naming a long path).
std::string withName(std::string_view text, std::string_view name, std::size_t room);

// How much of a name a message on standard error shows.
constexpr std::size_t MessageNameRoom = 200;

// A name as a message shows it: visible, and cut from the left to MessageNameRoom.
std::string messageName(std::string_view name);

}  // namespace vellip
