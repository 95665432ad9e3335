// UTF-8: decoding, the positions a character takes on a terminal or a sheet, combining marks,
// and the conversions of names between UTF-8 and the code page 437 of the screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellip {

// The most bytes one character takes in UTF-8.
constexpr int Utf8MostBytes = 4;

// The character set of the text in a byte stream: code page 437 (each byte a character), or UTF-8
// (a valid sequence is one character; a byte of no valid sequence is taken as code page 437).
enum class TextEncoding { Cp437, Utf8 };

// How many bytes the sequence that starts with this byte has: 1 to 4, or 0 for a byte that
// starts none (a continuation byte, or a byte that UTF-8 never uses).
int utf8SequenceLength(unsigned char lead);

// The character at the start of `bytes`; `length` is 0 when they do not start a valid, complete
// sequence (overlong forms and surrogates are invalid).
struct Utf8Char {
  char32_t code;
  int length;
};
Utf8Char decodeUtf8(std::string_view bytes);

// Whether the bytes are valid UTF-8. When `moreFollows`, a sequence cut short by the end of the
// bytes still counts as valid: the rest of it comes after them.
bool isUtf8(std::string_view bytes, bool moreFollows = false);

// How many positions a character takes, as a terminal counts them: 2 for East Asian wide and
// fullwidth characters, 0 for combining marks and other characters of no width, 1 otherwise.
int charWidth(char32_t c);

// Whether the character is a combining mark (of the Unicode categories Mn, Mc, Me), which goes
// with the character before it; other characters of no width (a byte order mark, a zero width
// joiner) go with none.
bool isCombiningMark(char32_t c);

// The one character that a character and a combining mark after it make together, or 0.
char32_t combine(char32_t base, char32_t mark);

void appendUtf8(std::string& text, char32_t c);

// How many positions a UTF-8 text takes; each byte that is not part of a valid sequence, and
// each control byte, takes one.
int textWidth(std::string_view text);

// The characters of a text, each with the combining marks after it: the steps a cursor takes.
// Every byte that is not part of a valid sequence is a character of its own.
std::vector<std::string_view> textCharacters(std::string_view text);

// The first characters of the text that take at most `width` positions.
std::string cutToWidth(std::string_view text, int width);
// Those characters, padded with blanks to `width` positions.
std::string padToWidth(std::string_view text, int width);
// The first characters of the text that take at most `bytes` bytes: no character is cut.
std::string_view cutToBytes(std::string_view text, std::size_t bytes);

// A name in UTF-8: itself when it is UTF-8, otherwise its bytes taken as code page 437.
std::string nameAsUtf8(std::string_view name);

// A name as the code page 437 screen shows it. A name that is valid UTF-8 comes out as its
// characters, each as its code page 437 byte or as "?" when it has none (a combining mark joins
// the letter before it where code page 437 has the two as one); any other name is taken to be
// code page 437 bytes already and comes out unchanged.
std::string utf8ToCp437(std::string_view name);

// Code page 437 text, as the screen's forms hold it, in UTF-8: bytes 128 to 255 become their
// characters; the others, ASCII, stay as they are.
std::string cp437ToUtf8(std::string_view text);

}  // namespace vellip
