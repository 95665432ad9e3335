// Code page 437 as Unicode characters.
#include "text/cp437.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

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

// The upper half of the table by character, for the way back.
constexpr auto UpperHalfByCharacter = [] {
  std::array<std::pair<char32_t, std::uint8_t>, 128> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = {Cp437[0x80 + i], static_cast<std::uint8_t>(0x80 + i)};
  std::sort(table.begin(), table.end());
  return table;
}();

}  // namespace

char32_t cp437ToUnicode(std::uint8_t c) {
  return Cp437[c];
}

std::uint8_t unicodeToCp437(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  auto found = std::lower_bound(UpperHalfByCharacter.begin(), UpperHalfByCharacter.end(),
                                std::pair{c, std::uint8_t{0}});
  return found != UpperHalfByCharacter.end() && found->first == c ? found->second : 0;
}

}  // namespace vellip
