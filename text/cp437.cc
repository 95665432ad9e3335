// Code page 437 as Unicode characters.
#include "text/cp437.h"

#include <array>
#include <bitset>
#include <limits>
#include <string_view>

namespace vellip {

namespace {

// The glyphs of code page 437, 0 shown as a blank.
constexpr std::u32string_view Cp437 =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(Cp437.size() == 256);

// The way back for the upper half, indexed by character: all of them lie below U+2600.
constexpr char32_t BackLimit = 0x2600;
constexpr auto UpperHalfByCharacter = [] {
  std::array<std::uint8_t, BackLimit> table{};
  for (std::size_t i = 0x80; i < Cp437.size(); ++i) table[Cp437[i]] = static_cast<std::uint8_t>(i);
  return table;
}();

}  // namespace

char32_t cp437ToUnicode(std::uint8_t c) {
  return Cp437[c];
}

std::uint8_t unicodeToCp437(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  return c < BackLimit ? UpperHalfByCharacter[c] : 0;
}

char32_t cp437Glyph(char32_t c) {
  return c == U' ' || unicodeToCp437(c) != 0 ? c : U'?';
}

// Code page 437 draws boxes, shading and blocks with its bytes 0xB0 to 0xDF, and they stand next
// to one another: in a row (═══, ░▒▓) or in a column, one above the other on lines that follow
// (║). In Windows-1252 those bytes are mostly capital letters with accents, which seldom touch:
// in prose its bytes 128 to 255 stand alone between ASCII letters. Columns are counted in bytes,
// as far as the first 256 of a line.
bool looksLikeCp437(std::string_view text) {
  constexpr std::size_t Columns = 256;
  const auto drawing = [&text](std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= 0xB0 && byte <= 0xDF;
  };
  std::bitset<Columns> above, line;  // where the line before and this one hold such bytes
  std::size_t high = 0, touching = 0, column = 0;
  for (std::size_t at = 0; at < text.size(); ++at, ++column) {
    if (text[at] == '\n') {
      above = line;
      line.reset();
      column = std::numeric_limits<std::size_t>::max();  // the next byte is in column 0
      continue;
    }
    if (static_cast<unsigned char>(text[at]) < 0x80) continue;
    ++high;
    if (!drawing(at)) continue;
    const bool inColumn = column < Columns && above[column];
    if (inColumn || (at > 0 && drawing(at - 1)) || (at + 1 < text.size() && drawing(at + 1))) ++touching;
    if (column < Columns) line[column] = true;
  }
  return touching * 2 > high;
}

}  // namespace vellip
