// The terminal looks' one reader and one writer.
#include "text/terminal_looks.h"

#include <algorithm>

namespace vellip {

SequenceStep ControlSequence::take(unsigned char byte) {
  if (byte >= '0' && byte <= '9') {
    // The cap keeps a long run of digits from overflowing the int: 9999 with another 9 gives
    // 99999, stored as 9999 again. Leading zeros vanish here, so 001 reads as 1.
    value_ = std::min(value_ * 10 + (byte - '0'), 9999);
  } else if (byte == ';' || byte == ':') {
    // An empty parameter is stored as 0. Separators past the 32nd parameter are still taken, so
    // the sequence runs on to its final byte.
    if (count_ < MostParams) params_[count_++] = value_;
    value_ = 0;
  } else if (byte >= 0x20 && byte <= 0x3F) {
    plain_ = false;  // private parameters and intermediates: not a rendition
  } else if (byte >= 0x40 && byte <= 0x7E) {
    rendition_ = byte == 'm' && plain_;
    // No separator follows the last parameter, so the final byte stores it. A bare m therefore
    // holds one parameter, 0, and 1;m holds 1 and 0.
    if (count_ < MostParams) params_[count_++] = value_;
    return SequenceStep::Ended;
  } else {
    return SequenceStep::Broken;
  }
  return SequenceStep::More;
}

void ControlSequence::applyTo(TextLook& look) const {
  if (!rendition_) return;
  for (int i = 0; i < count_; ++i) {
    const int p = params_[i];
    if (p == 0) {
      look = {};
    } else if (p == 1 || p == 22) {
      look.bold = p == 1;
    } else if (p == 3 || p == 23) {
      look.italic = p == 3;
    } else if (p == 4 || p == 21 || p == 24) {
      look.underline = p != 24;
    } else if (p >= 30 && p <= 37) {
      look.colour = static_cast<std::int8_t>(p - 30);
    } else if (p >= 90 && p <= 97) {
      look.colour = static_cast<std::int8_t>(p - 90 + 8);
    } else if (p == 39) {
      look.colour = -1;
    } else if ((p == 38 || p == 48) && i + 1 < count_) {
      // An extended colour: 5;N indexed, 2;R;G;B direct; only a foreground of the first sixteen shows.
      const bool indexed = params_[i + 1] == 5;
      if (p == 38 && indexed && i + 2 < count_)
        look.colour = params_[i + 2] < 16 ? static_cast<std::int8_t>(params_[i + 2]) : -1;
      // Stops on the last operand, and the loop's ++i then leaves it. In 38;2;1;31;4;1 the index
      // goes from 0 to 4, then to the closing 1, which sets bold; without the skip, 31 and 4 would
      // act as red and underline.
      i += indexed ? 2 : params_[i + 1] == 2 ? 4 : 1;
    }
  }
}

SequenceStep OperatingSystemCommand::take(unsigned char byte) {
  if (afterEscape_) return byte == '\\' ? SequenceStep::Ended : SequenceStep::Broken;
  if (byte == 7) return SequenceStep::Ended;
  if (byte == '\n') return SequenceStep::Broken;
  afterEscape_ = byte == 27;
  return SequenceStep::More;
}

LookRgb lookOnPaper(int colour) {
  static constexpr LookRgb Palette[16] = {
      {0, 0, 0},      {0.75, 0, 0},       {0, 0.5, 0},     {0.6, 0.45, 0},  {0, 0, 0.75},    {0.65, 0, 0.65},
      {0, 0.5, 0.55}, {0.55, 0.55, 0.55}, {0.4, 0.4, 0.4}, {1, 0.2, 0.2},   {0.1, 0.7, 0.1}, {0.8, 0.65, 0},
      {0.2, 0.3, 1},  {0.85, 0.2, 0.85},  {0, 0.65, 0.7},  {0.7, 0.7, 0.7},
  };
  // The range check comes before the table is indexed, so -1 never reaches it.
  return colour < 0 || colour > 15 ? LookRgb{0, 0, 0} : Palette[colour];
}

std::string lookSequence(const TextLook& look) {
  std::string codes = "\x1B[0";
  if (look.bold) codes += ";1";
  if (look.italic) codes += ";3";
  if (look.underline) codes += ";4";
  // Colour 3 gives 33; colour 8 gives 90 + 8 - 8 = 90, the first bright one.
  if (look.colour >= 0)
    codes += ";" + std::to_string(look.colour < 8 ? 30 + look.colour : 90 + look.colour - 8);
  return codes + "m";
}

}  // namespace vellip
