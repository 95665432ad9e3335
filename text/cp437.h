// Code page 437, the character set of the screen and of the printers: its glyphs as Unicode
// characters and back.
#pragma once

#include <cstdint>
#include <string_view>

namespace vellip {

char32_t cp437ToUnicode(std::uint8_t c);
// 0 when the character has no code page 437 form.
std::uint8_t unicodeToCp437(char32_t c);
// The character itself where code page 437 has it, "?" otherwise: what a terminal that shows
// only code page 437 draws for it.
char32_t cp437Glyph(char32_t c);

// Whether a text that is not UTF-8 reads as code page 437 rather than Windows-1252: whether more
// than half of its bytes 128 to 255 draw boxes, shading and blocks that touch one another.
bool looksLikeCp437(std::string_view text);

}  // namespace vellip
