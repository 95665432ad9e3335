// The sheet geometry of the current option and its four checks.
#include "records/sheet_geometry.h"

#include <cstring>

#include "records/layout_diagram.h"
#include "records/print_option.h"

namespace vellip {

// All zeros until computeSheetGeometry first stores a result.
SheetGeometry sheetGeometry{};

namespace {

constexpr int MinimumLines = 10;
constexpr int MinimumWidth = 10;
constexpr std::int32_t MinimumCapacity = 10;
constexpr std::int32_t MaximumCapacity = 99999;

// strncpy writes no terminator when the text fills the room, so the last byte is set by hand. It
// also pads short texts with zeros, so the buffer must have its full MessageLength + 1 bytes.
void putMessage(char* message, const char* text) {
  std::strncpy(message, text, MessageLength);
  message[MessageLength] = '\0';
}

}  // namespace

// The checks run in a fixed order and each failure overwrites the message before it, so the caller
// sees the last one.
SheetGeometry sheetGeometryOf(const PrintOption& option, char* message) {
  std::int16_t sheetWidth = low16(option.sheetWidth), sheetLength = low16(option.sheetLength);
  std::int16_t gutter = low16(option.gutterWidth), gap = low16(option.verticalGap);
  SheetGeometry g;
  g.columns = static_cast<std::int16_t>(option.columnsChoice + 2);
  // Four columns share the length between two halves: 141 lines with a gap of 8 give 66 each, and
  // the odd line is dropped.
  g.linesPerColumn = g.columns == 4 ? low16(low16(sheetLength - gap) / 2) : sheetLength;
  if (g.linesPerColumn < MinimumLines) putMessage(message, "Column length too small.");
  // Three columns have two gutters between them: width 160 with gutter 4 gives (160 - 8) / 3 = 50.
  g.columnWidth = g.columns == 3 ? low16(low16(sheetWidth - low16(2 * gutter)) / 3)
                                 : low16(low16(sheetWidth - gutter) / 2);
  if (g.columnWidth < MinimumWidth) putMessage(message, "Column width too small.");
  // With 2 to 4 columns even extreme 16-bit sizes stay near 1.07 billion, so the product fits 32
  // bits.
  g.capacity = std::int32_t{g.columns} * std::int32_t{g.linesPerColumn} * std::int32_t{g.columnWidth};
  if (g.capacity < MinimumCapacity) putMessage(message, "MaxChars too small.");
  if (g.capacity > MaximumCapacity) putMessage(message, "MaxChars too large.");
  return g;
}

SheetPlan sheetPlanOf(const SheetGeometry& geometry, const PrintOption& option, bool headings, bool footer) {
  const int footerRows = footer && geometry.linesPerColumn > 1 ? 1 : 0;
  const int halves = geometry.columns == 4 ? 2 : 1;
  // With four columns of 66 lines and a gap of 8, a footer makes 65 lines and a gap of 9: the
  // second half still starts 74 rows below the first.
  return {.headingRows = headings ? 1 : 0,
          .headingWidth = low16(option.sheetWidth),
          .halves = halves,
          .cellsPerRow = geometry.columns == 3 ? 3 : 2,
          .linesPerColumn = geometry.linesPerColumn - footerRows,
          .columnWidth = geometry.columnWidth,
          .gutter = std::max(low16(option.gutterWidth), 1),
          .gapRows = std::max(low16(option.verticalGap), 0) + (halves == 2 ? footerRows : 0),
          .footerRows = footerRows};
}

bool sheetFormatPasses(const PrintOption& option, char* message) {
  SheetGeometry g = sheetGeometryOf(option, message);
  // An empty message is the only sign that the geometry passed, so text left in the buffer by the
  // caller would count as a failure.
  if (message[0] != '\0') return false;
  if (g.linesPerColumn > LargestColumnHeight) {
    putMessage(message, "Column height too large.");
  } else if (!spacingInRange(option.gutterWidth)) {
    putMessage(message, "Gutter must be between 1 and 40.");
  } else if (g.columns == 4 && !spacingInRange(option.verticalGap)) {
    putMessage(message, "Vertical gap must be between 1 and 40.");
  } else {
    return true;
  }
  return false;
}

void computeSheetGeometry(char* message) {
  sheetGeometry = sheetGeometryOf(currentOption(), message);
}

void updateSheetGeometry(char* message) {
  computeSheetGeometry(message);
  drawLayoutDiagram();
}

}  // namespace vellip
