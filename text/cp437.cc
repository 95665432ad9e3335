// Code page 437 as Unicode characters.
#include "text/cp437.h"

#include <array>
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

}  // namespace vellip
