// Control bytes made visible, long texts cut.
#include "text/visible_text.h"

#include <cstdio>

#include "text/utf8.h"

namespace vellip {

bool isBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::string visibleBidiControl(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
  return code;
}

std::string visibleText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 32 || byte == 127) {
      shown += '^';
      shown += static_cast<char>(byte ^ 0x40);
      ++at;
      continue;
    }
    // Wherever the bytes make one, as a terminal reads them: also in a name that is not UTF-8 as a
    // whole.
    if (const Utf8Char c = decodeUtf8(text.substr(at)); c.length > 0 && isBidiControl(c.code)) {
      shown += visibleBidiControl(c.code);
      at += static_cast<std::size_t>(c.length);
      continue;
    }
    shown += text[at++];
  }
  return shown;
}

namespace {

// Where the end of `text` that keeps `bytes` bytes starts, moved on past the rest of a character
// it would cut when the text is UTF-8.
std::size_t cutAt(std::string_view text, std::size_t bytes) {
  std::size_t at = text.size() - bytes;
  if (!isUtf8(text)) return at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

}  // namespace

std::string cutFromLeft(std::string_view text, std::size_t room) {
  if (text.size() <= room) return std::string(text);
  if (room <= 3) return std::string(text.substr(cutAt(text, room)));
  return "..." + std::string(text.substr(cutAt(text, room - 3)));
}

std::string withName(std::string_view text, std::string_view name, std::size_t room) {
  std::size_t left = room > text.size() ? room - text.size() : 0;
  if (name.size() > left && left <= 3) return std::string(text);
  return std::string(text) + cutFromLeft(name, left);
}

std::string messageName(std::string_view name) {
  return cutFromLeft(visibleText(name), MessageNameRoom);
}

}  // namespace vellip
