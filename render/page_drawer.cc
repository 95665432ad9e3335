// The page drawer.
#include "render/page_drawer.h"

#include <algorithm>

namespace vellip {
namespace {

bool isBlank(char32_t c) {
  return c == U' ' || c == U'\u00A0';
}

}  // namespace

SheetLayout layOutSheet(PaperSize paper, PageLimits sheet, double advance) {
  double columns = std::max(sheet.columns, 1), rows = std::max(sheet.rows, 1);
  auto sizeFor = [&](double width, double height) {
    return std::min((width - 2 * MarginPoints) / (columns * advance),
                    (height - 2 * MarginPoints) / (rows * RowHeightFactor));
  };
  double upright = sizeFor(paper.width, paper.height), sideways = sizeFor(paper.height, paper.width);
  SheetLayout layout{};
  layout.pageWidth = upright >= sideways ? paper.width : paper.height;
  layout.pageHeight = upright >= sideways ? paper.height : paper.width;
  layout.fontSize = std::max(upright, sideways);
  layout.cellWidth = layout.fontSize * advance;
  layout.rowHeight = layout.fontSize * RowHeightFactor;
  layout.left = (layout.pageWidth - columns * layout.cellWidth) / 2;
  layout.top = (layout.pageHeight - rows * layout.rowHeight) / 2;
  return layout;
}

PageDrawer::PageDrawer(Document& document, const SheetLayout& layout) : document_(document), layout_(layout) {
  const FontMetrics& m = document.metrics();
  document.setFontSize(layout.fontSize);
  baseline_ = (layout.rowHeight - (m.ascent + m.descent) * layout.fontSize) / 2 + m.ascent * layout.fontSize;
  underlineOffset_ = m.underlinePosition * layout.fontSize;
  underlineThickness_ = std::max(m.underlineThickness * layout.fontSize, 0.25);
}

void PageDrawer::placeGlyph(int row, int column, const Cell& cell) {
  GlyphRef glyph = document_.glyph(cell.bold ? FontWeight::Bold : FontWeight::Regular, cell.character);
  if (byFont_.size() <= static_cast<std::size_t>(glyph.font))
    byFont_.resize(static_cast<std::size_t>(glyph.font) + 1);
  // A glyph of another font, or of a character that covers two cells, is centred in its cells.
  double x = layout_.left + column * layout_.cellWidth;
  if (cell.wide || glyph.fromFallback())
    x += ((cell.wide ? 2 : 1) * layout_.cellWidth - document_.advance(glyph)) / 2;
  byFont_[static_cast<std::size_t>(glyph.font)].push_back(
      {glyph.index, x, layout_.top + row * layout_.rowHeight + baseline_});
}

// Shows the glyphs placed so far, one run per font, and empties the lists.
void PageDrawer::showGlyphs() {
  for (std::size_t font = 0; font < byFont_.size(); ++font) {
    document_.showGlyphs(static_cast<int>(font), byFont_[font]);
    byFont_[font].clear();
  }
}

// One rule under each run of underlined cells.
void PageDrawer::drawUnderlines(const PageRow& row, int index) {
  double y = layout_.top + index * layout_.rowHeight + baseline_ + underlineOffset_ - underlineThickness_ / 2;
  int count = static_cast<int>(row.cells.size());
  for (int start = 0; start < count;) {
    if (!row.cells[static_cast<std::size_t>(start)].underline) {
      ++start;
      continue;
    }
    int end = start;
    while (end < count && row.cells[static_cast<std::size_t>(end)].underline) ++end;
    document_.fillRectangle(layout_.left + start * layout_.cellWidth, y, (end - start) * layout_.cellWidth,
                            underlineThickness_);
    start = end;
  }
}

void PageDrawer::pageDone(const Page& page) {
  if (document_.failed()) return;
  for (int r = 0; r < page.rowCount(); ++r) {
    const PageRow& row = page.row(r);
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      if (!isBlank(row.cells[c].character)) placeGlyph(r, static_cast<int>(c), row.cells[c]);
    }
  }
  showGlyphs();
  // The glyphs struck over others come after them, so that they lie on top.
  for (int r = 0; r < page.rowCount(); ++r) {
    for (const Overstrike& o : page.row(r).overstrikes) placeGlyph(r, o.column, o.cell);
    drawUnderlines(page.row(r), r);
  }
  showGlyphs();
  document_.endPage();
}

}  // namespace vellip
