// The pieces of the layout diagram. Every draw overwrites what a draw for another number of
// columns leaves in the area, so switching back and forth leaves no remnants.
#include "records/layout_diagram.h"

#include <cstdio>
#include <initializer_list>

#include "forms/screen_output.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"
#include "text/utf8.h"

namespace vellip {
namespace {

// The arrows and lines the diagram is made of.
constexpr const char *Right = "►", *Left = "◄", *Up = "▲", *Down = "▼", *Vertical = "│", *BranchLeft = "┤",
                     *BranchUp = "┴", *BranchDown = "┬", *Horizontal = "─", *CornerUpLeft = "┘";

// The parameter is a long, so every number passed here, whatever its own type, is widened to match
// the %ld of the patterns. Text beyond 63 characters would be cut.
std::string format(const char* pattern, long value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// A label right-aligned in its width of cells; a longer one is kept whole.
std::string rightAligned(const std::string& text, int width) {
  // Cells are counted and not bytes, because each arrow or line of the diagram takes three bytes
  // in UTF-8 and would otherwise be padded too little.
  const int cells = textWidth(text);
  return cells >= width ? text : std::string(static_cast<std::size_t>(width - cells), ' ') + text;
}

std::string joined(std::initializer_list<const char*> glyphs) {
  std::string text;
  for (const char* glyph : glyphs) text += glyph;
  return text;
}

// Both forms fill 14 cells when the divider is one cell wide: 4+1+4+1+4 or 7+1+6. That equal width
// lets one form cover the other completely. Four columns use the two-column form, since their
// halves are told apart by the height marks.
std::string pictureRow(int columns, const std::string& divider) {
  if (columns == 3) return "XXXX" + divider + "XXXX" + divider + "XXXX";
  return "XXXXXX " + divider + "XXXXXX";
}

// Fills cells 52 to 63 of rows 8 to 16. Both branches write column 63 in each of these rows, so no
// mark of the other branch survives.
void addHeightMarks(std::vector<DiagramPiece>& p, int columns, const std::string& linesLabel,
                    const std::string& gapLabel) {
  auto glyph = [&](int row, const char* c) { p.push_back({row, 63, c}); };
  if (columns != 4) {
    // Rows 10 and 14 hold labels on a four-column sheet. The blanks reach column 63, so they must
    // come before the vertical line is drawn there.
    p.push_back({10, 52, std::string(12, ' ')});
    p.push_back({14, 52, std::string(12, ' ')});
    glyph(8, Up);
    for (int row = 9; row <= 15; ++row) glyph(row, Vertical);
    glyph(16, Down);
    // Comes after the line, because the last cell of the 12-cell label is the branch that replaces
    // the vertical at column 63.
    p.push_back({12, 52, linesLabel});
    return;
  }
  glyph(8, Up);
  glyph(9, Vertical);
  p.push_back({10, 52, linesLabel});
  glyph(11, Down);
  p.push_back({12, 52, gapLabel});
  // Clears the picture's 14 cells in row 12 to show the gap between the halves, so the picture
  // rows must already be in the list.
  p.push_back({12, 65, std::string(14, ' ')});
  glyph(13, Up);
  p.push_back({14, 52, linesLabel});
  glyph(15, Vertical);
  glyph(16, Down);
}

// The three rows fit together by column: the labels fill cells 56 to 68, and their tails go on
// from 69. With two columns, the branches of row 18 at 67 and 76 meet the width line of row 19,
// and the arrow at 71 leads down to the gutter line of row 20.
void addWidthMarks(std::vector<DiagramPiece>& p, int columns, const std::string& widthLabel,
                   const std::string& gutterLabel) {
  const std::string two = joined({Left, Horizontal, BranchDown, Horizontal, Horizontal, Right, Up, " ", Left,
                                  Horizontal, Horizontal, BranchDown, Horizontal, Right});
  const std::string three = joined({Left, Horizontal, BranchDown, Right, Up, Left, BranchDown, Horizontal,
                                    Right, Up, Left, BranchDown, Horizontal, Right});
  const std::string twoWidth = joined(
      {Horizontal, Horizontal, Vertical, Horizontal, Horizontal, Horizontal, Horizontal, CornerUpLeft});
  const std::string threeWidth =
      joined({Vertical, Horizontal, BranchUp, Horizontal, Horizontal, Vertical, Horizontal, CornerUpLeft});
  // Both gutter tails are padded to 8 cells, so the shorter one wipes the end of the longer.
  const std::string twoGutter = joined({Horizontal, Horizontal, CornerUpLeft, "     "});
  const std::string threeGutter =
      joined({BranchUp, Horizontal, Horizontal, Horizontal, Horizontal, CornerUpLeft, "  "});
  bool isThree = columns == 3;
  p.push_back({18, 65, isThree ? three : two});
  p.push_back({19, 56, widthLabel + (isThree ? threeWidth : twoWidth)});
  p.push_back({20, 56, gutterLabel + (isThree ? threeGutter : twoGutter)});
}

}  // namespace

// The order of the list matters, since later pieces overwrite earlier ones. The columnDivider must
// be a valid index of DividerChoices; it is not checked here.
std::vector<DiagramPiece> layoutDiagramPieces(const DiagramValues& values, const PrintOption& option,
                                              int columnDivider) {
  std::vector<DiagramPiece> pieces;
  pieces.push_back({5, 55, rightAligned(cp437ToUtf8(option.printerName), 25)});  // as VELLIP.CFG keeps it
  // The entry "(blank)" is known by its parenthesis and becomes one space, which keeps the picture
  // row at 14 cells.
  const std::string divider = DividerChoices[columnDivider][0] == '(' ? " " : DividerChoices[columnDivider];
  for (int row = 8; row <= 16; ++row) pieces.push_back({row, 65, pictureRow(values.columns, divider)});

  // For 66 lines the text takes 10 cells and gets two blanks in front, which puts the branch at
  // column 63.
  std::string linesLabel =
      rightAligned(format("%ld lines", values.linesPerColumn) + Horizontal + BranchLeft, 12);
  std::string gapLabel = rightAligned(
      format("%ld lines", static_cast<std::int16_t>(option.verticalGap)) + Horizontal + Right, 12);
  std::string widthLabel = rightAligned(
      format("%ld chars", values.columnWidth) + joined({Horizontal, Horizontal, BranchUp, Horizontal}), 13);
  std::string gutterLabel = rightAligned(format("%ld spaces", static_cast<std::int16_t>(option.gutterWidth)) +
                                             joined({Horizontal, Horizontal, Horizontal, Horizontal}),
                                         13);
  addHeightMarks(pieces, values.columns, linesLabel, gapLabel);
  addWidthMarks(pieces, values.columns, widthLabel, gutterLabel);
  pieces.push_back({21, 65, format("%5ld max chars", values.capacity)});
  return pieces;
}

// Reads the shared geometry, option and settings without computing anything, so the geometry must
// be brought up to date first. The colors stay set afterwards.
void drawLayoutDiagram() {
  const SheetGeometry& g = sheetGeometry;
  DiagramValues values{g.columns, g.linesPerColumn, g.columnWidth, g.capacity};
  setColors(7, 0);
  for (const DiagramPiece& piece :
       layoutDiagramPieces(values, currentOption(), printSettings.columnDivider)) {
    gotoPosition(piece.row, piece.column);
    putText(piece.text);
  }
}

}  // namespace vellip
