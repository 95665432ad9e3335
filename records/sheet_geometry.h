// The sheet geometry: the number of columns, the lines of a column, the characters of a column
// line and the characters of a sheet, computed from the current printing option, with the checks
// that keep an unusable sheet format from being printed; and the sheet's shape worked out from it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vellip {

struct SheetGeometry {
  std::int16_t columns;         // 2, 3, or 4 (two double columns, one pair above the other)
  std::int16_t linesPerColumn;  // with 4 columns: lines of a column of one half
  std::int16_t columnWidth;
  std::int32_t capacity;  // columns x linesPerColumn x columnWidth ("MaxChars")
};

extern SheetGeometry sheetGeometry;

// The sheet's shape: where the rows of a sheet lie, in cells. The heading row across the sheet
// when headings are printed, then the columns side by side, a gutter holding the divider between
// neighbours; a four-column sheet is two halves of two columns, one above the other, with the
// vertical gap between them. The composer places its rows by it, and the page printer and the
// sheet view read its sheets by it.
struct SheetPlan {
  int headingRows;     // 1 with headings, 0 without
  int headingWidth;    // the sheet width, that the heading is right-aligned to
  int halves;          // 2 with four columns, 1 otherwise
  int cellsPerRow;     // columns side by side: 3 with three columns, 2 otherwise
  int linesPerColumn;  // rows of a column
  int columnWidth;
  int gutter;   // positions between neighbouring columns: the option's gutter, the divider's one at least
  int gapRows;  // blank rows between the halves: the vertical gap, none when it is below 0
  // 1 with a footer on the sheet's last row, 0 without: its row is the body's, every column one
  // row shorter (with four columns the gap one row taller, so that the second half stays put).
  int footerRows = 0;

  // The first cell of column k of a row, and the first row of a half.
  int columnStart(int k) const { return k * (columnWidth + gutter); }
  int halfTop(int half) const { return headingRows + half * (linesPerColumn + gapRows); }
  // The widest row, the heading's or the columns', and every row of a sheet.
  int width() const { return std::max(headingWidth, columnStart(cellsPerRow - 1) + columnWidth); }
  int rows() const { return halfTop(halves) - gapRows + footerRows; }
};

// An option's number as the geometry reads it, which reckons in signed 16-bit arithmetic: the
// low 16 bits taken as a signed number.
constexpr int low16(std::int32_t value) {
  return static_cast<std::int16_t>(value);
}

// Room of the message buffers the checks write into: 81 characters and the terminator.
constexpr int MessageLength = 81;

struct PrintOption;

// The option editor's limits beyond the geometry's own checks.
constexpr std::int32_t LargestColumnHeight = 1000;
// The gutter and the vertical gap take 1 to 40, for the full 32-bit value.
constexpr bool spacingInRange(std::int32_t value) {
  return value >= 1 && value <= 40;
}

// The geometry of an option with its four checks, as computeSheetGeometry makes them, without
// storing it.
SheetGeometry sheetGeometryOf(const PrintOption& option, char* message);

// The option editor's checks of an option's sheet format, in the order of its fields: the
// geometry, the column height, the gutter and, with four columns, the vertical gap. False with
// the first complaint in `message` (empty on entry).
bool sheetFormatPasses(const PrintOption& option, char* message);

// The shape of the sheets of a geometry computed for `option`, with or without headings, and with
// a footer when asked and a column has a row to give it.
SheetPlan sheetPlanOf(const SheetGeometry& geometry, const PrintOption& option, bool headings,
                      bool footer = false);

// Computes sheetGeometry from the current option. Each failing check puts its message into
// `message` (at least MessageLength + 1 bytes), replacing the one before; the buffer is left
// untouched when every check passes. The values are stored whether or not a check failed.
void computeSheetGeometry(char* message);
// The same, then the layout diagram drawn for the result.
void updateSheetGeometry(char* message);

}  // namespace vellip
