// The page's content stream.
#include "render/pdf_content.h"

#include <cmath>

#include "render/pdf_objects.h"

namespace vellip {

void PageContent::colour(const Rgb& c) {
  if (colourSet_ && c == colour_) return;
  closeArray();
  appendNumber(ops_, c.red);
  ops_ += ' ';
  appendNumber(ops_, c.green);
  ops_ += ' ';
  appendNumber(ops_, c.blue);
  ops_ += " rg\n";
  colour_ = c;
  colourSet_ = true;
}

void PageContent::font(const std::string& resource, double size, double scale) {
  beginText();
  if (resource != font_ || size != size_) {
    closeArray();
    ops_ += resource;
    ops_ += ' ';
    appendNumber(ops_, size);
    ops_ += " Tf\n";
    font_ = resource;
    size_ = size;
  }
  if (scale != scale_) {
    closeArray();
    appendNumber(ops_, scale);
    ops_ += " Tz\n";
    scale_ = scale;
  }
  step_ = size_ * scale_ / 100 / 1000;
}

// Starts a line at (x, y): with a new text matrix where the shear changes, else relative to the
// line before.
void PageContent::moveToLine(double x, double y, double shear) {
  y = rounded(y);
  if (!lineKnown_ || shear != shear_) {
    x = rounded(x);
    closeArray();
    ops_ += "1 0 ";
    appendNumber(ops_, shear);
    ops_ += " -1 ";
    appendNumber(ops_, x);
    ops_ += ' ';
    appendNumber(ops_, y);
    ops_ += " Tm\n";
    lineX_ = pen_ = x;
    lineY_ = y;
    shear_ = shear;
    lineKnown_ = true;
    return;
  }
  if (y != lineY_) {
    closeArray();
    double ty = rounded(lineY_ - y), tx = rounded(rounded(x) - lineX_ - ty * shear_);
    appendNumber(ops_, tx);
    ops_ += ' ';
    appendNumber(ops_, ty);
    ops_ += " Td\n";
    lineX_ += tx + ty * shear_;
    lineY_ = y;
    pen_ = lineX_;
    return;
  }
  moveAlong(x);
}

void PageContent::shift(double gap) {
  long long shift = std::llround(gap / step_);
  openArray();
  closeString();
  appendInteger(ops_, shift);
  pen_ -= static_cast<double>(shift) * step_;
}

// A span whose glyphs read as `text` (UTF-8), whatever the font's map says.
void PageContent::beginActualText(std::string_view text) {
  closeArray();
  ops_ += "/Span << /ActualText <FEFF";
  appendUtf16Hex(ops_, text);
  ops_ += "> >> BDC\n";
}

void PageContent::endActualText() {
  closeArray();
  ops_ += "EMC\n";
}

// Empties the content for the next page, whose state starts afresh.
void PageContent::clear() {
  ops_.clear();
  inText_ = false;
  colourSet_ = false;
  font_.clear();
  size_ = -1;
  scale_ = 100;
}

void PageContent::put(char c) {
  if (c == '(' || c == ')' || c == '\\') {
    ops_ += '\\';
  } else if (c == '\r') {
    ops_ += "\\r";
    return;
  }
  ops_ += c;
}

}  // namespace vellip
