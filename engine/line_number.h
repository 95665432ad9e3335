// A line number kept as the text stored in front of its line, counted up in place digit by digit,
// so that a numbered line costs a copy of a few bytes, not a conversion.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vellip {

// The digits right-aligned in the number field, then a blank. A number grown wider than the field
// (standard input is not counted ahead) takes the positions it needs.
class LineNumberText {
 public:
  // Number 1 in a field of `width` positions.
  void start(int width) {
    std::memset(text_, ' ', sizeof text_);
    text_[Blank - 1] = '1';
    first_ = Blank - width;
  }
  void countUp() {
    int at = Blank - 1;
    for (; text_[at] == '9'; --at) text_[at] = '0';
    text_[at] = text_[at] == ' ' ? '1' : static_cast<char>(text_[at] + 1);
    first_ = std::min(first_, at);
  }
  std::string_view text() const { return {text_ + first_, static_cast<std::size_t>(Blank + 1 - first_)}; }
  // Copies the text to `to` in one move of a fixed size: `to` must have room for CopyBytes, and
  // what stands there after the text is overwritten.
  static constexpr std::size_t CopyBytes = 32;
  void copyTo(char* to) const { std::memcpy(to, text_ + first_, CopyBytes); }

 private:
  // Room for 20 digits: no input has 10^19 lines, so the first position stays blank and ends a carry.
  static constexpr int Blank = 20;
  char text_[Blank + CopyBytes];
  int first_ = Blank;
};

}  // namespace vellip
