// Terminal looks: the sequences a terminal takes and no printer language uses, after ESC [ (control
// sequences, among them the renditions ESC [ ... m that set bold, italic, underline and colours)
// and after ESC ] (operating system commands, which print nothing). Read where a text is read and
// where the page printer interprets its stream; a look written for the page printer in one
// normalised sequence.
#pragma once

#include <cstdint>
#include <string>

namespace vellip {

// The look of text as terminal sequences set it.
struct TextLook {
  bool bold = false, underline = false, italic = false;
  std::int8_t colour = -1;  // 0 to 7 and their bright forms 8 to 15; -1 the printer's own

  bool operator==(const TextLook&) const = default;
};

// What a byte does to the sequence being read.
enum class SequenceStep {
  More,    // the sequence goes on
  Ended,   // the byte ends it
  Broken,  // the byte cannot stand in it: the sequence ends before it, and it is read again
};

// A control sequence after ESC [, a byte at a time: parameter bytes, intermediate bytes, a final
// byte. Once it has ended, a rendition (final m, without private parameters or intermediates)
// sets the look; any other (a cursor move, a mode) changes nothing.
class ControlSequence {
 public:
  SequenceStep take(unsigned char byte);
  // The select graphic rendition parameters applied in turn: 0 (every look off), 1 and 22 bold, 3
  // and 23 italic, 4 (and 21) and 24 underline, 30 to 37 and 90 to 97 the colours and 39 the
  // printer's own, 38;5;N for the first sixteen of the indexed colours; everything else
  // (backgrounds, other colours, blinking) changes nothing.
  void applyTo(TextLook& look) const;

 private:
  static constexpr int MostParams = 32;
  int params_[MostParams] = {};
  int count_ = 0;
  int value_ = 0;
  bool plain_ = true;       // no private parameter or intermediate byte so far
  bool rendition_ = false;  // ended by m
};

// An operating system command after ESC ] (a window title, a link), a byte at a time: it ends at
// BEL or ESC \, and before a line feed, so that a broken one takes at most its line. After its
// ESC, any byte but \ is read again.
class OperatingSystemCommand {
 public:
  SequenceStep take(unsigned char byte);

 private:
  bool afterEscape_ = false;
};

// A colour of a look as it is drawn on white paper, each part from 0 to 1.
struct LookRgb {
  double red, green, blue;
};
// The sixteen terminal colours as they read on white paper (white itself a light grey, bright
// black a dark grey of 40 %); black for text without one (-1).
LookRgb lookOnPaper(int colour);

// The rendition that sets `look` whatever the look before it: ESC [ 0, then 1 bold, 3 italic,
// 4 underline and the colour (30 to 37, 90 to 97) as the look has them, then m.
std::string lookSequence(const TextLook& look);

}  // namespace vellip
