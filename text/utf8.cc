// UTF-8 through utf8proc.
#include "text/utf8.h"

#include <utf8proc.h>

#include "text/cp437.h"

namespace vellip {

int utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;  // continuation bytes, and C0 and C1, which only start overlong forms
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  // F4 is the last lead byte, as U+10FFFF begins with it. Only the lead is judged here; whether
  // the bytes after it fit is left to decodeUtf8.
  if (lead < 0xF5) return 4;
  return 0;
}

Utf8Char decodeUtf8(std::string_view bytes) {
  utf8proc_int32_t code = 0;
  utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data()),
                                             static_cast<utf8proc_ssize_t>(bytes.size()), &code);
  // utf8proc gives 0 for empty input and a negative number for an invalid sequence; both become
  // length 0, the one sign of failure that callers test.
  if (length <= 0) return {0, 0};
  return {static_cast<char32_t>(code), static_cast<int>(length)};
}

bool isUtf8(std::string_view bytes, bool moreFollows) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    Utf8Char c = decodeUtf8(bytes.substr(at));
    if (c.length > 0) {
      at += static_cast<std::size_t>(c.length);
      continue;
    }
    // Invalid, unless the bytes end in the middle of a sequence that is sound so far.
    std::size_t expected =
        static_cast<std::size_t>(utf8SequenceLength(static_cast<unsigned char>(bytes[at])));
    // With all the expected bytes present the sequence is wrong, not cut short. A block ending in
    // C3 has one byte of two and may go on.
    if (!moreFollows || expected == 0 || bytes.size() - at >= expected) return false;
    // What is there of the cut sequence must be continuation bytes: E6 followed by "(" fails even
    // when more follows.
    for (std::size_t i = at + 1; i < bytes.size(); ++i) {
      if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return false;
    }
    return true;
  }
  return true;
}

int charWidth(char32_t c) {
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
}

bool isCombiningMark(char32_t c) {
  utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC ||
         category == UTF8PROC_CATEGORY_ME;
}

char32_t combine(char32_t base, char32_t mark) {
  utf8proc_int32_t pair[2] = {static_cast<utf8proc_int32_t>(base), static_cast<utf8proc_int32_t>(mark)};
  // Composes within the array and returns how many characters remain. e and U+0301 become one, é;
  // x and U+0301 stay two, which gives 0.
  if (utf8proc_normalize_utf32(pair, 2, UTF8PROC_COMPOSE) != 1) return 0;
  return static_cast<char32_t>(pair[0]);
}

void appendUtf8(std::string& text, char32_t c) {
  utf8proc_uint8_t bytes[4];
  utf8proc_ssize_t length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
  text.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

int textWidth(std::string_view text) {
  int width = 0;
  for (std::size_t at = 0; at < text.size();) {
    // ASCII skips the decoder and counts one position in the branch below, control bytes included,
    // where charWidth would give them none.
    Utf8Char c = static_cast<unsigned char>(text[at]) < 0x80 ? Utf8Char{0, 0} : decodeUtf8(text.substr(at));
    if (c.length > 0) {
      width += charWidth(c.code);
      at += static_cast<std::size_t>(c.length);
    } else {  // ASCII, or a byte of no valid sequence
      ++width;
      ++at;
    }
  }
  return width;
}

namespace {

// The length of the character at the start of the text: a valid sequence, or one byte.
std::size_t characterLength(std::string_view text) {
  // Reads the first byte unchecked, so the text must not be empty; the callers make sure of that.
  if (static_cast<unsigned char>(text[0]) < 0x80) return 1;
  Utf8Char c = decodeUtf8(text);
  return c.length > 0 ? static_cast<std::size_t>(c.length) : 1;
}

bool startsWithMark(std::string_view text) {
  Utf8Char c = decodeUtf8(text);
  return c.length > 0 && c.code >= 0x80 && isCombiningMark(c.code);
}

}  // namespace

std::vector<std::string_view> textCharacters(std::string_view text) {
  std::vector<std::string_view> characters;
  for (std::size_t at = 0; at < text.size();) {
    // A mark with nothing before it becomes a character of its own. The views point into the
    // caller's bytes, which must outlive them.
    std::size_t end = at + characterLength(text.substr(at));
    while (end < text.size() && startsWithMark(text.substr(end))) end += characterLength(text.substr(end));
    characters.push_back(text.substr(at, end - at));
    at = end;
  }
  return characters;
}

std::string cutToWidth(std::string_view text, int width) {
  std::string cut;
  int used = 0;
  for (std::string_view c : textCharacters(text)) {
    used += textWidth(c);
    // Stops at the first character that does not fit, even if a narrower one follows: two wide
    // characters in 3 positions leave one, 2 wide.
    if (used > width) break;
    cut += c;
  }
  return cut;
}

std::string padToWidth(std::string_view text, int width) {
  std::string cut = cutToWidth(text, width);
  // The cut is never wider than `width` when that is 0 or more, so the count of blanks is not
  // negative. A wide character that did not fit leaves a blank in its place.
  cut.append(static_cast<std::size_t>(width - textWidth(cut)), ' ');
  return cut;
}

std::string_view cutToBytes(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = characterLength(text.substr(at));
    // Steps by single characters, not by those of textCharacters, so a letter may stay while the
    // mark after it is cut off.
    if (at + length > bytes) break;
    at += length;
  }
  return text.substr(0, at);
}

std::string nameAsUtf8(std::string_view name) {
  // Judged as a whole: one invalid byte has the entire name read as code page 437.
  return isUtf8(name) ? std::string(name) : cp437ToUtf8(name);
}

std::string utf8ToCp437(std::string_view name) {
  if (!isUtf8(name)) return std::string(name);
  std::string text;
  char32_t last = 0;  // the character whose byte ends the text, for a combining mark after it
  for (std::size_t at = 0; at < name.size();) {
    Utf8Char c = decodeUtf8(name.substr(at));
    // The length is never 0 here, as the name was found valid above; otherwise the loop would not
    // advance.
    at += static_cast<std::size_t>(c.length);
    if (c.code < 0x80) {
      text += static_cast<char>(c.code);
      last = c.code;
    } else if (std::uint8_t byte = unicodeToCp437(c.code)) {
      text += static_cast<char>(byte);
      // Tried only after the character has no byte of its own. For e and U+0301 the e is already
      // written, and the byte of é, 82 hex, replaces it.
      last = c.code;
    } else if (std::uint8_t joined = unicodeToCp437(combine(last, c.code)); joined != 0 && last != 0) {
      text.back() = static_cast<char>(joined);
      // The joined character becomes the base, so a second mark is combined with it and not with
      // the bare letter.
      last = cp437ToUnicode(joined);
    } else if (charWidth(c.code) > 0) {
      text += '?';
      // Keeps a mark that follows from joining the "?" or the letter before it.
      last = 0;
    }
  }
  return text;
}

std::string cp437ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (char byte : text) {
    auto c = static_cast<unsigned char>(byte);
    if (c < 0x80) {
      utf8 += byte;
    } else {
      appendUtf8(utf8, cp437ToUnicode(c));
    }
  }
  return utf8;
}

}  // namespace vellip
