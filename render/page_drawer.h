// Draws finished pages of cells into a document. The text goes in reading order, the heading
// first, then down each column in turn, every blank a space and every character with its own
// text, so that the page copies and searches as it reads; bold cells in the bold face, underlined
// cells with a rule beneath, overstrikes after the glyph they strike. Every character takes the
// cells its width says, whatever its font. The divider is a shape centred in its gutter, not text.
// The sheet is placed in the orientation that lets it be larger and scaled to fill the printable
// area of the paper, at one font size for the whole document.
#pragma once

#include <optional>
#include <string>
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
  double horizontalScale;  // how far the glyphs are narrowed, so that the grid fills the width
  double cellWidth, rowHeight;
  double left, top;  // the grid, centred in the printable area
};

constexpr double MarginPoints = 72 / 25.4 * 10;  // 10 mm all round
// A row is this many times the font size: room for accents above capitals and descenders below.
constexpr double LeastRowHeight = 1.15, MostRowHeight = 1.3;
// Glyphs are narrowed by at most this much, to fill a margin that would stay empty.
constexpr double LeastHorizontalScale = 0.85;

// The layout for sheets of this many cells, with glyphs `advance` wide at a size of 1: the
// largest font that fits, with the rows spaced and the glyphs narrowed within their limits so that
// the grid fills the printable area as far as they allow.
SheetLayout layOutSheet(PaperSize paper, PageLimits sheet, double advance);

class PageDrawer : public PageSink {
 public:
  PageDrawer(Document& document, const SheetLayout& layout, SheetShape shape);
  // A drawer of one page into `document`, where `from` stands before that page.
  PageDrawer(Document& document, const PageDrawer& from);
  // Where the document draws aside, the page is handed over to it, after the glyphs it shows are
  // looked up here; the contents are drawn here.
  void pageDone(const Page& page) override;
  // A file starts on the next page drawn, at that place: an entry of the document's outline leads
  // there, and its section of the document's structure starts there.
  void markFileStart(const std::string& title, TextPlace place = {});
  // The contents start on the next page drawn: an outline entry of that title leads there, and from then on
  // each row of the columns is an entry that links to the page where its file starts, in the files' order.
  void markContents(const std::string& title);

 private:
  void drawSheet(const Page& page);
  void handOver(const Page& page);
  void lookUpGlyphs(const Page& page);
  void drawCells(const PageRow& row, int index, int from, int to);
  void addCell(const Cell& cell, int index, int column, bool struck);
  void addGlyph(const GlyphRef& glyph, double x, double y, char32_t c, const Rgb& colour, bool slanted);
  GlyphRef glyphOf(bool bold, char32_t c);
  GlyphRef obliqueOf(bool bold, char32_t c);
  void addSpace(bool bold, double x, double y);
  void flushRun();
  // The structure's marks: one opens with the first text drawn after it is asked for, so that
  // blank columns make no element.
  void markFrom(ContentRole role);
  void endMark();
  void startSections(int page);
  void passFileStarts(TextPlace upTo);
  void drawColumn(const Page& page, const CellBlock& block, int column);
  void drawEntry(const Page& page, const CellBlock& block, int row);
  void drawUncovered(const Page& page);
  void drawDividers(const Page& page);
  void drawUnderlines(const PageRow& row, int index);
  double cellLeft(int column) const { return layout_.left + column * layout_.cellWidth; }
  double baseline(int row) const { return layout_.top + row * layout_.rowHeight + baseline_; }

  Document& document_;
  SheetLayout layout_;
  SheetShape shape_;
  double baseline_;  // of the first row, below its top
  double underlineOffset_, underlineThickness_;
  TextRun run_;                                     // the text being gathered, all of one font
  std::vector<std::vector<PlacedGlyph>> dividers_;  // the page's dividers, by font
  std::vector<Overstrike> overstrikes_;             // those of the cells being drawn
  GlyphRef ascii_[2][128];                          // by weight
  struct FileStart {
    std::string title;
    TextPlace place;
  };
  std::vector<FileStart> filesStarting_;  // on the next page
  std::size_t startsPassed_ = 0;          // of those, the ones the drawing has passed
  static constexpr int Unknown = -2;
  GlyphRef obliqueAscii_[2][128];  // by weight, as they are looked up: font Unknown before
  bool obliqueUsed_ = false;       // whether italic text has asked for an oblique glyph
  int pagesDrawn_ = 0;
  // The structure: the outline entries so far, each a section; the one being drawn; the page where
  // each file starts, with its title; the contents' section and how many of its entries have been drawn.
  int sections_ = 0, section_ = -1;
  struct StartedFile {
    int page;
    std::string title;
  };
  std::vector<StartedFile> filesStarted_;
  bool contentsPending_ = false;
  int contentsSection_ = -1;
  std::string contentsTitle_;
  std::size_t entriesDrawn_ = 0;
  std::optional<ContentRole> pendingMark_;
  bool markOpen_ = false;
};

}  // namespace vellip
