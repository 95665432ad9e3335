// The page printer's setup from the option.
#include "engine/page_setup.h"

#include <algorithm>

#include "engine/sheet_composer.h"
#include "options/control_codes.h"
#include "options/print_option.h"
#include "options/sheet_geometry.h"
#include "settings/print_settings.h"

namespace vellip {

PageLimits sheetCells(const PrintOption& option) {
  const SheetGeometry& g = sheetGeometry;
  int perRow = g.columns == 3 ? 3 : 2;
  int gap = std::max(low16(option.verticalGap), 0);
  int rows = g.columns == 4 ? 2 * g.linesPerColumn + gap : g.linesPerColumn;
  int width = perRow * g.columnWidth + (perRow - 1) * low16(option.gutterWidth);
  return {std::max(width, low16(option.sheetWidth)), rows + (printSettings.sheetHeadings ? 1 : 0)};
}

SheetShape sheetShape(const PrintOption& option) {
  const SheetGeometry& g = sheetGeometry;
  SheetShape shape;
  int top = printSettings.sheetHeadings ? 1 : 0;
  if (top > 0) shape.blocks.push_back({0, 1, 0, sheetCells(option).columns});
  int perRow = g.columns == 3 ? 3 : 2;
  int gutter = static_cast<int>(dividerText(low16(option.gutterWidth), ' ').size());
  for (int half = 0; half < (g.columns == 4 ? 2 : 1); ++half) {
    for (int k = 0; k < perRow; ++k) {
      int left = k * (g.columnWidth + gutter);
      shape.blocks.push_back({top, g.linesPerColumn, left, g.columnWidth});
      if (k + 1 < perRow) shape.gutters.push_back({top, g.linesPerColumn, left + g.columnWidth, gutter});
    }
    top += g.linesPerColumn + std::max(low16(option.verticalGap), 0);
  }
  return shape;
}

PrinterLanguage optionLanguage(const PrintOption& option) {
  return printerLanguageOf(controlCodeBytes(option.resetCodes));
}

PrinterDialect rawPrinterDialect(const PrintOption& option) {
  return {.looks = optionLanguage(option) == PrinterLanguage::Pcl ? LookCodes::Pcl : LookCodes::Escp};
}

PrinterDialect pagePrinterDialect() {
  return {.text = TextEncoding::Utf8, .looks = LookCodes::TerminalSequences, .fitsHeading = true};
}

}  // namespace vellip
