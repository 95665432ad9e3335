// The page printer's setup from the option.
#include "engine/page_setup.h"

#include "records/control_codes.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"

namespace vellip {

namespace {

// The shape of the sheets a run of the option composes: the current geometry's, with the
// settings' headings, as the print job takes it.
SheetPlan runShape(const PrintOption& option) {
  return sheetPlanOf(sheetGeometry, option, printSettings.sheetHeadings != 0,
                     printSettings.footerFormat[0] != '\0');
}

}  // namespace

PageLimits sheetCells(const PrintOption& option) {
  const SheetPlan shape = runShape(option);
  return {shape.width(), shape.rows()};
}

SheetShape sheetShape(const PrintOption& option) {
  const SheetPlan plan = runShape(option);
  SheetShape shape;
  shape.headed = plan.headingRows > 0;
  if (shape.headed) shape.blocks.push_back({0, 1, 0, plan.width()});
  for (int half = 0; half < plan.halves; ++half) {
    const int top = plan.halfTop(half);
    for (int k = 0; k < plan.cellsPerRow; ++k) {
      const int left = plan.columnStart(k);
      shape.blocks.push_back({top, plan.linesPerColumn, left, plan.columnWidth});
      if (k + 1 < plan.cellsPerRow) {
        shape.gutters.push_back({top, plan.linesPerColumn, left + plan.columnWidth, plan.gutter});
      }
    }
  }
  if (plan.footerRows > 0) shape.blocks.push_back({plan.rows() - 1, 1, 0, plan.width()});
  return shape;
}

PrinterLanguage optionLanguage(const PrintOption& option) {
  return printerLanguageOf(controlCodeBytes(option.resetCodes));
}

namespace {

HighlightStyle highlightStyle(bool pages) {
  switch (printSettings.highlight) {
    case AutoHighlight:  // the page printer reads the looks only where terminal looks are read
      return pages && printSettings.terminalLooks != 0 ? HighlightStyle::Mono : HighlightStyle::Off;
    case MonoHighlight:
      return HighlightStyle::Mono;
    case ColourHighlight:
      return HighlightStyle::Colour;
    default:
      return HighlightStyle::Off;
  }
}

}  // namespace

PrinterDialect rawPrinterDialect(const PrintOption& option) {
  return {.looks = optionLanguage(option) == PrinterLanguage::Pcl ? LookCodes::Pcl : LookCodes::Escp,
          .highlight = highlightStyle(false)};
}

PrinterDialect pagePrinterDialect() {
  return {.text = TextEncoding::Utf8,
          .looks = LookCodes::TerminalSequences,
          .fitsHeading = true,
          .labelsFiles = true,
          .highlight = highlightStyle(true)};
}

}  // namespace vellip
