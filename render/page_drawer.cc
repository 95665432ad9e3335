// The page drawer.
#include "render/page_drawer.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "text/terminal_looks.h"
#include "text/utf8.h"

namespace vellip {
namespace {

struct Fit {
  double fontSize, horizontalScale, rowHeight;  // the row height for a size of 1
};

// The largest font for a grid of columns x rows cells of `advance` in an area: each lever (the row
// spacing, the narrowing) is used as far as it helps, then the other direction is filled.
Fit fitGrid(double width, double height, double columns, double rows, double advance) {
  double size =
      std::min(width / (columns * advance * LeastHorizontalScale), height / (rows * LeastRowHeight));
  return {size, std::min(1.0, width / (columns * advance * size)),
          std::min(MostRowHeight, height / (rows * size))};
}

// A look's colour on white paper; black for text without one.
Rgb paperColour(int colour) {
  const LookRgb shade = lookOnPaper(colour);
  return {shade.red, shade.green, shade.blue};
}

}  // namespace

SheetLayout layOutSheet(PaperSize paper, PageLimits sheet, double advance) {
  double columns = std::max(sheet.columns, 1), rows = std::max(sheet.rows, 1);
  auto fitIn = [&](double width, double height) {
    return fitGrid(width - 2 * MarginPoints, height - 2 * MarginPoints, columns, rows, advance);
  };
  Fit upright = fitIn(paper.width, paper.height), sideways = fitIn(paper.height, paper.width);
  bool stands = upright.fontSize >= sideways.fontSize;
  const Fit& fit = stands ? upright : sideways;
  SheetLayout layout{};
  layout.pageWidth = stands ? paper.width : paper.height;
  layout.pageHeight = stands ? paper.height : paper.width;
  layout.fontSize = fit.fontSize;
  layout.horizontalScale = fit.horizontalScale;
  layout.cellWidth = fit.fontSize * advance * fit.horizontalScale;
  layout.rowHeight = fit.fontSize * fit.rowHeight;
  layout.left = (layout.pageWidth - columns * layout.cellWidth) / 2;
  layout.top = (layout.pageHeight - rows * layout.rowHeight) / 2;
  return layout;
}

PageDrawer::PageDrawer(Document& document, const SheetLayout& layout, SheetShape shape)
    : document_(document), layout_(layout), shape_(std::move(shape)) {
  const FontMetrics& m = document.metrics();
  document.setFontSize(layout.fontSize, layout.horizontalScale);
  baseline_ = (layout.rowHeight - (m.ascent + m.descent) * layout.fontSize) / 2 + m.ascent * layout.fontSize;
  underlineOffset_ = m.underlinePosition * layout.fontSize;
  underlineThickness_ = std::max(m.underlineThickness * layout.fontSize, 0.25);
  for (auto& weight : obliqueAscii_) std::fill(std::begin(weight), std::end(weight), GlyphRef{Unknown, 0});
  for (char32_t c = 32; c < 128; ++c) {
    ascii_[0][c] = document.glyph(FontWeight::Regular, c);
    ascii_[1][c] = document.glyph(FontWeight::Bold, c);
  }
}

PageDrawer::PageDrawer(Document& document, const PageDrawer& from)
    : document_(document),
      layout_(from.layout_),
      shape_(from.shape_),
      baseline_(from.baseline_),
      underlineOffset_(from.underlineOffset_),
      underlineThickness_(from.underlineThickness_),
      filesStarting_(from.filesStarting_),
      pagesDrawn_(from.pagesDrawn_),
      sections_(from.sections_),
      section_(from.section_),
      contentsSection_(from.contentsSection_) {
  std::copy(&from.ascii_[0][0], &from.ascii_[0][0] + 2 * 128, &ascii_[0][0]);
  std::copy(&from.obliqueAscii_[0][0], &from.obliqueAscii_[0][0] + 2 * 128, &obliqueAscii_[0][0]);
  obliqueUsed_ = from.obliqueUsed_;
}

void PageDrawer::markFileStart(const std::string& title, TextPlace place) {
  filesStarting_.push_back({title, place});
}

void PageDrawer::markContents(const std::string& title) {
  contentsPending_ = true;
  contentsTitle_ = title;
}

void PageDrawer::flushRun() {
  if (run_.empty()) return;
  if (pendingMark_) {
    document_.beginMarked(*pendingMark_, section_);
    pendingMark_.reset();
    markOpen_ = true;
  }
  document_.showText(run_);
  run_.clear();
}

void PageDrawer::markFrom(ContentRole role) {
  endMark();
  pendingMark_ = role;
}

void PageDrawer::endMark() {
  flushRun();
  pendingMark_.reset();
  if (markOpen_) document_.endMarked();
  markOpen_ = false;
}

// The outline's entries of the files and the contents that start on the page, each a section.
void PageDrawer::startSections(int page) {
  for (const FileStart& start : filesStarting_) {
    document_.addOutlineEntry(start.title, page);
    filesStarted_.push_back({page, start.title});
  }
  if (contentsPending_) {
    document_.addOutlineEntry(contentsTitle_, page);
    contentsSection_ = sections_ + static_cast<int>(filesStarting_.size());
    contentsPending_ = false;
  }
  startsPassed_ = 0;
}

// The files that start at or before the place begin their sections there: the text before it
// ends its element, and the text after it opens one in the new section.
void PageDrawer::passFileStarts(TextPlace upTo) {
  if (startsPassed_ >= filesStarting_.size() || upTo < filesStarting_[startsPassed_].place) return;
  const std::optional<ContentRole> role = markOpen_ ? std::optional(ContentRole::Code) : pendingMark_;
  endMark();
  for (; startsPassed_ < filesStarting_.size() && filesStarting_[startsPassed_].place <= upTo;
       ++startsPassed_)
    section_ = sections_++;
  pendingMark_ = role;
}

// A column's rows, a file's section changing where its text starts.
void PageDrawer::drawColumn(const Page& page, const CellBlock& block, int column) {
  markFrom(ContentRole::Code);
  for (int r = block.firstRow; r < std::min(block.firstRow + block.rows, page.rowCount()); ++r) {
    passFileStarts({column, r - block.firstRow});
    drawCells(page.row(r), r, block.firstCell, block.firstCell + block.cells);
  }
  endMark();
}

// A row of the contents: an entry of its own, linked to the page where its file starts.
void PageDrawer::drawEntry(const Page& page, const CellBlock& block, int row) {
  const PageRow& cells = page.row(row);
  const int end = std::min(block.firstCell + block.cells, static_cast<int>(cells.cells.size()));
  bool blank = true;
  for (int c = block.firstCell; c < end && blank; ++c)
    blank = isBlankCharacter(cells.cells[static_cast<std::size_t>(c)].character);
  if (blank) return;
  document_.beginMarked(ContentRole::ContentsEntry, section_);
  if (entriesDrawn_ < filesStarted_.size()) {
    const StartedFile& file = filesStarted_[entriesDrawn_];
    document_.addLink(cellLeft(block.firstCell), layout_.top + row * layout_.rowHeight,
                      block.cells * layout_.cellWidth, layout_.rowHeight, file.page, file.title);
  }
  ++entriesDrawn_;
  drawCells(cells, row, block.firstCell, block.firstCell + block.cells);
  flushRun();
  document_.endMarked();
}

// One glyph with the character it stands for (none, 0, for a glyph struck over another), in a
// colour and slant.
void PageDrawer::addGlyph(const GlyphRef& glyph, double x, double y, char32_t c, const Rgb& colour,
                          bool slanted) {
  if ((glyph.font != run_.font || colour != run_.colour || slanted != run_.slanted) && !run_.empty())
    flushRun();
  run_.font = glyph.font;
  run_.colour = colour;
  run_.slanted = slanted;
  run_.glyphs.push_back({glyph.index, x, y});
  if (c != 0 && c < 0x80) {
    run_.text.push_back(static_cast<char>(c));
    if (!run_.clusters.empty()) run_.clusters.push_back({1, 1});
    return;
  }
  // The first glyph that is not one ASCII character gives the run its clusters.
  if (run_.clusters.empty()) run_.clusters.assign(run_.glyphs.size() - 1, {1, 1});
  std::size_t before = run_.text.size();
  if (c != 0) appendUtf8(run_.text, c);
  run_.clusters.push_back({static_cast<int>(run_.text.size() - before), 1});
}

// The glyph of a character, those of ASCII looked up once.
GlyphRef PageDrawer::glyphOf(bool bold, char32_t c) {
  if (c < 32 || c >= 128) return document_.glyph(bold ? FontWeight::Bold : FontWeight::Regular, c);
  return ascii_[bold ? 1 : 0][c];
}

// The oblique glyph of a character, those of ASCII looked up once; font -1 when there is none.
GlyphRef PageDrawer::obliqueOf(bool bold, char32_t c) {
  const FontWeight weight = bold ? FontWeight::Bold : FontWeight::Regular;
  obliqueUsed_ = true;
  if (c < 32 || c >= 128) return document_.obliqueGlyph(weight, c);
  GlyphRef& known = obliqueAscii_[bold ? 1 : 0][c];
  if (known.font == Unknown) known = document_.obliqueGlyph(weight, c);
  return known;
}

// A blank as a space: in the face of the run when it is DejaVu Sans Mono, upright or oblique, so
// that runs are not cut for it.
void PageDrawer::addSpace(bool bold, double x, double y) {
  if (obliqueUsed_ && !run_.empty() && !run_.slanted && run_.font > 1) {
    for (bool weight : {false, true}) {
      const GlyphRef space = obliqueOf(weight, U' ');
      if (space.font == run_.font) return addGlyph(space, x, y, U' ', run_.colour, false);
    }
  }
  bool ownFace = !run_.empty() && run_.font <= 1;
  // A blank shows no colour: it takes the run's, so that the run goes on.
  addGlyph(glyphOf(ownFace ? run_.font == 1 : bold, U' '), x, y, U' ',
           run_.empty() ? Rgb{0, 0, 0} : run_.colour, !run_.empty() && run_.slanted);
}

// A cell's glyph on the grid, with the text it stands for: one of another font, or of a
// character that covers two cells, is centred in its cells; a character that no font draws is a
// box of its cells.
void PageDrawer::addCell(const Cell& cell, int index, int column, bool struck) {
  GlyphRef glyph = glyphOf(cell.bold, cell.character);
  bool slanted = cell.italic;
  if (slanted && glyph.font <= 1 && !glyph.box) {  // DejaVu Sans Mono's own oblique glyph
    const GlyphRef oblique = obliqueOf(cell.bold, cell.character);
    slanted = oblique.font < 0;
    if (!slanted) glyph = oblique;
  }
  if (glyph.box && cell.wide) ++glyph.index;
  double x = cellLeft(column), width = (cell.wide ? 2 : 1) * layout_.cellWidth;
  if (cell.wide || glyph.fromFallback()) {
    glyph = document_.fitted(glyph, width);
    x += (width - document_.advance(glyph)) / 2;
  }
  addGlyph(glyph, x, baseline(index), struck ? 0 : cell.character, paperColour(cell.colour), slanted);
}

// The cells `from` to `to` of a row as text: blanks as spaces up to the last glyph, each
// overstrike right after the glyph it strikes.
void PageDrawer::drawCells(const PageRow& row, int index, int from, int to) {
  int end = std::min(to, static_cast<int>(row.cells.size()));
  while (end > from && isBlankCharacter(row.cells[static_cast<std::size_t>(end - 1)].character)) --end;
  overstrikes_.clear();
  for (const Overstrike& o : row.overstrikes) {
    if (o.column >= from && o.column < to) overstrikes_.push_back(o);
  }
  std::stable_sort(overstrikes_.begin(), overstrikes_.end(),
                   [](const Overstrike& a, const Overstrike& b) { return a.column < b.column; });
  for (const Overstrike& o : overstrikes_) end = std::max(end, o.column + 1);
  auto struck = overstrikes_.begin();
  for (int c = from; c < end; ++c) {
    Cell cell =
        static_cast<std::size_t>(c) < row.cells.size() ? row.cells[static_cast<std::size_t>(c)] : Cell{};
    if (isBlankCharacter(cell.character)) {
      addSpace(cell.bold, cellLeft(c), baseline(index));
    } else {
      addCell(cell, index, c, false);
    }
    for (; struck != overstrikes_.end() && struck->column == c; ++struck)
      addCell(struck->cell, index, c, true);
    // The second cell of a wide character is its own; it holds nothing more unless struck.
    if (cell.wide && c + 1 < end && static_cast<std::size_t>(c + 1) < row.cells.size() &&
        isBlankCharacter(row.cells[static_cast<std::size_t>(c + 1)].character) &&
        (struck == overstrikes_.end() || struck->column != c + 1))
      ++c;
  }
}

// Cells that no block or gutter covers, row by row: all of them when the sheet's shape is not
// known.
void PageDrawer::drawUncovered(const Page& page) {
  std::vector<std::pair<int, int>> covered;
  for (int r = 0; r < page.rowCount(); ++r) {
    covered.clear();
    for (const auto* list : {&shape_.blocks, &shape_.gutters}) {
      for (const CellBlock& b : *list) {
        if (r >= b.firstRow && r < b.firstRow + b.rows)
          covered.emplace_back(b.firstCell, b.firstCell + b.cells);
      }
    }
    std::sort(covered.begin(), covered.end());
    int from = 0;
    for (auto [start, end] : covered) {
      if (start > from) drawCells(page.row(r), r, from, start);
      from = std::max(from, end);
    }
    drawCells(page.row(r), r, from, page.limits().columns);
  }
}

// What stands in a gutter is drawn centred in it, as a shape.
void PageDrawer::drawDividers(const Page& page) {
  for (const CellBlock& g : shape_.gutters) {
    double centre = cellLeft(g.firstCell) + g.cells * layout_.cellWidth / 2;
    for (int r = g.firstRow; r < std::min(g.firstRow + g.rows, page.rowCount()); ++r) {
      for (int c = g.firstCell; c < g.firstCell + g.cells; ++c) {
        Cell cell = page.cell(r, c);
        if (isBlankCharacter(cell.character)) continue;
        GlyphRef glyph = document_.glyph(cell.bold ? FontWeight::Bold : FontWeight::Regular, cell.character);
        if (dividers_.size() <= static_cast<std::size_t>(glyph.font))
          dividers_.resize(static_cast<std::size_t>(glyph.font) + 1);
        dividers_[static_cast<std::size_t>(glyph.font)].push_back(
            {glyph.index, centre - document_.advance(glyph) / 2, baseline(r)});
      }
    }
  }
  for (std::size_t font = 0; font < dividers_.size(); ++font) {
    document_.fillGlyphs(static_cast<int>(font), dividers_[font]);
    dividers_[font].clear();
  }
}

// One rule under each run of underlined cells of one colour, in that colour.
void PageDrawer::drawUnderlines(const PageRow& row, int index) {
  double y = baseline(index) + underlineOffset_ - underlineThickness_ / 2;
  int count = static_cast<int>(row.cells.size());
  for (int start = 0; start < count;) {
    const Cell& first = row.cells[static_cast<std::size_t>(start)];
    if (!first.underline) {
      ++start;
      continue;
    }
    int end = start;
    while (end < count && row.cells[static_cast<std::size_t>(end)].underline &&
           row.cells[static_cast<std::size_t>(end)].colour == first.colour)
      ++end;
    document_.setColour(paperColour(first.colour));
    document_.fillRectangle(cellLeft(start), y, (end - start) * layout_.cellWidth, underlineThickness_);
    start = end;
  }
  document_.setColour({0, 0, 0});
}

void PageDrawer::pageDone(const Page& page) {
  if (document_.failed()) return;
  ++pagesDrawn_;
  startSections(pagesDrawn_);
  if (document_.drawsAside() && contentsSection_ < 0) {
    handOver(page);
    return;
  }
  drawSheet(page);
  document_.endPage();
}

// The page goes to the document to be drawn aside, by a drawer that stands where this one does;
// this one moves on past the files that start on it.
void PageDrawer::handOver(const Page& page) {
  lookUpGlyphs(page);
  auto from = std::make_shared<const PageDrawer>(document_, *this);
  passFileStarts({INT_MAX, INT_MAX});
  filesStarting_.clear();
  document_.handOver(page, [from](const Page& cells, Document& target) {
    PageDrawer drawer(target, *from);
    drawer.drawSheet(cells);
  });
}

// Every glyph the page shows that the ASCII table does not hold, looked up and fitted as the
// drawing will, and the oblique faces its italic text asks for, so that the document decides its
// fonts and boxes in the pages' order.
void PageDrawer::lookUpGlyphs(const Page& page) {
  auto lookUp = [&](const Cell& cell) {
    const char32_t c = cell.character;
    // Italic text opens the oblique faces here, so that the drawing aside only finds them.
    if (cell.italic) obliqueOf(cell.bold, c);
    if (isBlankCharacter(c) || (c >= 32 && c < 128 && !cell.wide)) return;
    GlyphRef glyph = glyphOf(cell.bold, c);
    if (glyph.box && cell.wide) ++glyph.index;
    if (cell.wide || glyph.fromFallback())
      glyph = document_.fitted(glyph, (cell.wide ? 2 : 1) * layout_.cellWidth);
    document_.willShow(glyph);
  };
  for (int r = 0; r < page.rowCount(); ++r) {
    const PageRow& row = page.row(r);
    for (const Cell& cell : row.cells) lookUp(cell);
    for (const Overstrike& o : row.overstrikes) lookUp(o.cell);
  }
}

// The page's text, its dividers and its rules, without ending it.
void PageDrawer::drawSheet(const Page& page) {
  // The heading belongs to the file whose text the page starts with, or to the contents.
  if (contentsSection_ >= 0) {
    passFileStarts({INT_MAX, INT_MAX});
    section_ = contentsSection_;
  } else {
    passFileStarts({0, 0});
  }
  for (std::size_t b = 0; b < shape_.blocks.size(); ++b) {
    const CellBlock& block = shape_.blocks[b];
    const int column = static_cast<int>(b) - (shape_.headed ? 1 : 0);
    if (column < 0) {
      markFrom(ContentRole::Heading);
      for (int r = block.firstRow; r < std::min(block.firstRow + block.rows, page.rowCount()); ++r)
        drawCells(page.row(r), r, block.firstCell, block.firstCell + block.cells);
      endMark();
    } else if (contentsSection_ >= 0) {
      for (int r = block.firstRow; r < std::min(block.firstRow + block.rows, page.rowCount()); ++r)
        drawEntry(page, block, r);
    } else {
      drawColumn(page, block, column);
    }
  }
  passFileStarts({INT_MAX, INT_MAX});
  filesStarting_.clear();
  markFrom(ContentRole::Code);
  drawUncovered(page);
  endMark();
  document_.beginMarked(ContentRole::Artifact, -1);
  drawDividers(page);
  for (int r = 0; r < page.rowCount(); ++r) drawUnderlines(page.row(r), r);
  document_.endMarked();
}

}  // namespace vellip
