// Draws finished pages of cells into a document: each row as glyphs on the cell grid, bold cells
// in the bold face, underlined cells with a rule beneath, overstrikes over the glyph they strike.
// The sheet is placed in the orientation that lets it be larger and scaled to fill the printable
// area of the paper, at one font size for the whole document.
#pragma once

#include <vector>

#include "render/document.h"
#include "render/page.h"
#include "render/stream_interpreter.h"

namespace vellip {

// The paper upright, in points.
struct PaperSize {
  double width, height;
};

// Where a sheet of cells lies on the page, in points from the page's top left.
struct SheetLayout {
  double pageWidth, pageHeight;  // the paper as it lies, upright or on its side
  double fontSize;
  double cellWidth, rowHeight;
  double left, top;  // the grid, centred in the printable area
};

constexpr double MarginPoints = 72 / 25.4 * 10;  // 10 mm all round
constexpr double RowHeightFactor = 1.1;          // row height for a font size of 1

// The layout for sheets of this many cells, with glyphs `advance` wide at a size of 1.
SheetLayout layOutSheet(PaperSize paper, PageLimits sheet, double advance);

class PageDrawer : public PageSink {
 public:
  PageDrawer(Document& document, const SheetLayout& layout);
  void pageDone(const Page& page) override;

 private:
  void placeGlyph(int row, int column, const Cell& cell);
  void drawUnderlines(const PageRow& row, int index);

  Document& document_;
  SheetLayout layout_;
  double baseline_;  // of the first row, below its top
  double underlineOffset_, underlineThickness_;
  std::vector<std::vector<PlacedGlyph>> byFont_;  // the page's glyphs, by font
  void showGlyphs();
};

}  // namespace vellip
