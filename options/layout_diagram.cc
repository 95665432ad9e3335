// The pieces of the layout diagram. Every draw overwrites what a draw for another number of
// columns leaves in the area, so switching back and forth leaves no remnants.
#include "options/layout_diagram.h"

#include <cstdio>

#include "forms/screen_output.h"
#include "options/print_option.h"
#include "options/sheet_geometry.h"
#include "settings/print_settings.h"
#include "text/utf8.h"

namespace vellip {
namespace {

// The glyphs of code page 437 the diagram is made of.
constexpr char Right = '\x10', Left = '\x11', Up = '\x1e', Down = '\x1f', Vertical = '\xb3',
               BranchLeft = '\xb4', BranchUp = '\xc1', BranchDown = '\xc2', Horizontal = '\xc4',
               CornerUpLeft = '\xd9';

// The pattern must hold exactly one %ld; a text beyond 63 characters is cut to fit.
std::string format(const char* pattern, long value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// A label right-aligned in its width; a longer one is kept whole.
std::string rightAligned(const std::string& text, std::size_t width) {
  // The length is tested first because the unsigned subtraction would wrap for a longer text and
  // ask for a huge string.
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Both patterns are 14 characters wide, so either fully covers the other on the screen. Three
// columns take the divider at 4 and 9; two take it at 7, the second of the two blanks. Four
// columns look like two here, as they are two pairs one above the other.
std::string pictureRow(int columns, char divider) {
  std::string row = columns == 3 ? "XXXX XXXX XXXX" : "XXXXXX  XXXXXX";
  if (columns == 3) {
    row[4] = row[9] = divider;
  } else {
    row[7] = divider;
  }
  return row;
}

void addHeightMarks(std::vector<DiagramPiece>& p, int columns, const std::string& linesLabel,
                    const std::string& gapLabel) {
  auto glyph = [&](int row, char c) { p.push_back({row, 63, std::string(1, c)}); };
  // The blanks are 12 wide from column 52 and so reach column 63, where the arrow's shaft must be
  // drawn after them. The label comes last for the same reason: its final glyph replaces the shaft
  // in row 12 with a branch.
  if (columns != 4) {
    p.push_back({10, 52, std::string(12, ' ')});
    p.push_back({14, 52, std::string(12, ' ')});
    glyph(8, Up);
    for (int row = 9; row <= 15; ++row) glyph(row, Vertical);
    glyph(16, Down);
    p.push_back({12, 52, linesLabel});
    return;
  }
  glyph(8, Up);
  glyph(9, Vertical);
  p.push_back({10, 52, linesLabel});
  glyph(11, Down);
  p.push_back({12, 52, gapLabel});
  // Row 12 is the gap between the upper and lower columns. These blanks wipe the picture row
  // there, so the picture rows must come earlier in the list.
  p.push_back({12, 65, std::string(14, ' ')});
  glyph(13, Up);
  p.push_back({14, 52, linesLabel});
  glyph(15, Vertical);
  glyph(16, Down);
}

void addWidthMarks(std::vector<DiagramPiece>& p, int columns, const std::string& widthLabel,
                   const std::string& gutterLabel) {
  const char two[] = {Left, Horizontal, BranchDown, Horizontal, Horizontal, Right,      Up,
                      ' ',  Left,       Horizontal, Horizontal, BranchDown, Horizontal, Right};
  const char three[] = {Left,       Horizontal, BranchDown, Right, Up,         Left,       BranchDown,
                        Horizontal, Right,      Up,         Left,  BranchDown, Horizontal, Right};
  const char twoWidth[] = {Horizontal, Horizontal, Vertical,   Horizontal,
                           Horizontal, Horizontal, Horizontal, CornerUpLeft};
  const char threeWidth[] = {Vertical,   Horizontal, BranchUp,   Horizontal,
                             Horizontal, Vertical,   Horizontal, CornerUpLeft};
  // The trailing blanks matter: the corner for two columns stands at screen column 71, and for
  // three at 74, so the shorter line must clear the rest of the longer one.
  const char twoGutter[] = {Horizontal, Horizontal, CornerUpLeft, ' ', ' ', ' ', ' ', ' '};
  const char threeGutter[] = {BranchUp,   Horizontal,   Horizontal, Horizontal,
                              Horizontal, CornerUpLeft, ' ',        ' '};
  bool isThree = columns == 3;
  // The glyph arrays have no ending zero, so their lengths are given here and must follow any
  // change to them.
  p.push_back({18, 65, isThree ? std::string(three, 14) : std::string(two, 14)});
  // A 13-character label fills columns 56 to 68 and the glyphs go on from 69 to 76, which puts the
  // last corner under the branch at column 76 of row 18. A longer label would shift them out of
  // line.
  p.push_back({19, 56, widthLabel + (isThree ? std::string(threeWidth, 8) : std::string(twoWidth, 8))});
  p.push_back({20, 56, gutterLabel + (isThree ? std::string(threeGutter, 8) : std::string(twoGutter, 8))});
}

}  // namespace

// The list is in drawing order, and a later piece may overwrite an earlier one. Texts stay in code
// page 437, one byte to a screen cell, so that widths can be counted in bytes.
std::vector<DiagramPiece> layoutDiagramPieces(const DiagramValues& values, const PrintOption& option,
                                              int columnDivider) {
  std::vector<DiagramPiece> pieces;
  pieces.push_back({5, 55, rightAligned(option.printerName, 25)});
  const auto divider = static_cast<char>(dividerCharacter(columnDivider));
  for (int row = 8; row <= 16; ++row) pieces.push_back({row, 65, pictureRow(values.columns, divider)});

  // With 60 lines the text is 10 characters long and gets two blanks in front, which puts its last
  // glyph at column 63.
  std::string linesLabel = rightAligned(format("%ld lines\xc4\xb4", values.linesPerColumn), 12);
  std::string gapLabel =
      rightAligned(format("%ld lines\xc4\x10", static_cast<std::int16_t>(option.verticalGap)), 12);
  std::string widthLabel = rightAligned(format("%ld chars\xc4\xc4\xc1\xc4", values.columnWidth), 13);
  std::string gutterLabel =
      rightAligned(format("%ld spaces\xc4\xc4\xc4\xc4", static_cast<std::int16_t>(option.gutterWidth)), 13);
  addHeightMarks(pieces, values.columns, linesLabel, gapLabel);
  addWidthMarks(pieces, values.columns, widthLabel, gutterLabel);
  pieces.push_back({21, 65, format("%5ld max chars", values.capacity)});
  return pieces;
}

// Draws sheetGeometry as it was last computed, so after a change to the option it must be updated
// first.
void drawLayoutDiagram() {
  const SheetGeometry& g = sheetGeometry;
  DiagramValues values{g.columns, g.linesPerColumn, g.columnWidth, g.capacity};
  setColors(7, 0);
  for (const DiagramPiece& piece :
       layoutDiagramPieces(values, currentOption(), printSettings.columnDivider)) {
    gotoPosition(piece.row, piece.column);
    // Converted only now, when the widths are settled, as a glyph may take several bytes in UTF-8.
    putText(cp437ToUtf8(piece.text));
  }
}

}  // namespace vellip
