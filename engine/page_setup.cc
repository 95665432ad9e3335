// The page printer's setup from the option.
#include "engine/page_setup.h"

#include <algorithm>
#include <cstdint>

#include "options/control_codes.h"
#include "options/print_option.h"
#include "options/sheet_geometry.h"
#include "settings/print_settings.h"

namespace vellip {
namespace {

// The option's numbers as the sheet geometry reads them: the low 16 bits, signed.
int low16(std::int32_t value) {
  return static_cast<std::int16_t>(value);
}

}  // namespace

PageLimits sheetCells(const PrintOption& option) {
  const SheetGeometry& g = sheetGeometry;
  int perRow = g.columns == 3 ? 3 : 2;
  int gap = std::max(low16(option.verticalGap), 0);
  int rows = g.columns == 4 ? 2 * g.linesPerColumn + gap : g.linesPerColumn;
  int width = perRow * g.columnWidth + (perRow - 1) * low16(option.gutterWidth);
  return {std::max(width, low16(option.sheetWidth)), rows + (printSettings.sheetHeadings ? 1 : 0)};
}

PrinterLanguage optionLanguage(const PrintOption& option) {
  return printerLanguageOf(controlCodeBytes(option.resetCodes));
}

}  // namespace vellip
