// One page's content stream, built apart from the file and from the other pages, so that pages
// can be built and deflated anywhere before the file takes their bytes.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "render/document.h"

namespace vellip {

// A position or size as the content gives it: to a thousandth of a point.
inline double rounded(double value) {
  return std::round(value * 1000) / 1000;
}

// In the page's own coordinates (points from its top left), text in text objects that change
// font, colour and slant within them, and filled shapes between them.
class PageContent {
 public:
  // Empties the content for the next page, whose state starts afresh.
  void clear();
  // The colour that text and shapes are filled with from now on.
  void colour(const Rgb& c);
  // The font (its resource name), its size and its horizontal scaling in percent for the glyphs
  // to come, in a text object.
  void font(const std::string& resource, double size, double scale);
  // Moves the pen to (x, y) on a baseline, leaning by `shear`.
  void moveTo(double x, double y, double shear) {
    if (lineKnown_ && shear == shear_ && y - lineY_ < 0.0005 && y - lineY_ > -0.0005) {
      moveAlong(x);
      return;
    }
    moveToLine(x, y, shear);
  }
  // A glyph of `bytes` of code at the pen, which it moves on by `width` thousandths.
  void glyph(unsigned code, int bytes, double width) {
    openArray();
    if (!inString_) {
      ops_ += '(';
      inString_ = true;
    }
    if (bytes == 2) {
      put(static_cast<char>(code >> 8));
      put(static_cast<char>(code & 0xFF));
    } else if (code == '(' || code == ')' || code == '\\' || code == '\r') {
      put(static_cast<char>(code));  // only a box font's code
    } else {
      ops_ += static_cast<char>(code);
    }
    pen_ += width * step_;
  }
  // A span whose glyphs read as `text` (UTF-8), whatever the font's map says.
  void beginActualText(std::string_view text);
  void endActualText();
  void endText() {
    if (!inText_) return;
    closeArray();
    ops_ += "ET\n";
    inText_ = false;
  }
  std::string& ops() {
    endText();
    return ops_;
  }

 private:
  // Starts a line at (x, y): with a new text matrix where the shear changes, else relative to the
  // line before.
  void moveToLine(double x, double y, double shear);
  // Moves the pen along its line: by the glyphs' own widths, and a shift in the array where they
  // fall short of `x` or past it by half a unit.
  void moveAlong(double x) {
    double gap = pen_ - x;
    if (gap < step_ / 2 && gap > -step_ / 2) return;
    shift(gap);
  }
  void shift(double gap);
  void beginText() {
    if (inText_) return;
    ops_ += "BT\n";
    inText_ = true;
    lineKnown_ = false;  // the text matrix starts anew; the font and the scaling stay
  }
  void put(char c);
  void openArray() {
    if (inArray_) return;
    ops_ += '[';
    inArray_ = true;
  }
  void closeString() {
    if (!inString_) return;
    ops_ += ')';
    inString_ = false;
  }
  void closeArray() {
    if (!inArray_) return;
    closeString();
    ops_ += "]TJ\n";
    inArray_ = false;
  }

  std::string ops_;
  bool inText_ = false, inArray_ = false, inString_ = false, lineKnown_ = false, colourSet_ = false;
  Rgb colour_{0, 0, 0};
  std::string font_;
  double size_ = -1, scale_ = 100, step_ = 0, shear_ = 0;
  double lineX_ = 0, lineY_ = 0, pen_ = 0;
};

}  // namespace vellip
