// Windows-1252, the Latin-1 of most files that are not UTF-8: its characters as Unicode.
#pragma once

#include <cstdint>

namespace vellip {

// ISO-8859-1 with the printable characters Windows-1252 puts at 128 to 159 in place of control
// characters that text files never hold; the five bytes it leaves unused there are U+FFFD, so
// that they show.
char32_t windows1252ToUnicode(std::uint8_t byte);

}  // namespace vellip
