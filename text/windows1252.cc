// Windows-1252.
#include "text/windows1252.h"

namespace vellip {
namespace {

// Indexed by the byte less 0x80, so the order of the entries matters.
constexpr char32_t From128[32] = {
    U'\u20AC', U'\uFFFD', U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
    U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', U'\uFFFD', U'\u017D', U'\uFFFD',
    U'\uFFFD', U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
    U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', U'\uFFFD', U'\u017E', U'\u0178',
};

}  // namespace

char32_t windows1252ToUnicode(std::uint8_t byte) {
  // Outside 0x80 to 0x9F the byte is its own code point, as in Latin-1: E9 gives U+00E9, while 80
  // takes entry 0, U+20AC.
  return byte >= 0x80 && byte < 0xA0 ? From128[byte - 0x80] : byte;
}

}  // namespace vellip
