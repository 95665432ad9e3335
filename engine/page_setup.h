// What the page printer is told of the current option and settings, so that it reads the sheets a
// run composes as a printer of that option would, and the dialect the engine writes for each
// printer: the print run and the sheet view set them up alike.
#pragma once

#include "engine/printer_dialect.h"
#include "render/page.h"
#include "render/stream_interpreter.h"

namespace vellip {

struct PrintOption;

// Every row the composer sends for a sheet, the heading included, and the widest of them: the
// cells of the sheet's shape (records/sheet_geometry.h), which the print job places its rows by.
PageLimits sheetCells(const PrintOption& option);
// Where the composer puts the heading and the columns on its sheets, in the order they read.
SheetShape sheetShape(const PrintOption& option);
// The printer's language, told by the bytes of the option's reset codes.
PrinterLanguage optionLanguage(const PrintOption& option);

// A printer of the option: code page 437, bold and underline in its language, headings as they are,
// highlighting only when the settings ask for it.
PrinterDialect rawPrinterDialect(const PrintOption& option);
// The page printer: UTF-8, the looks as terminal sequences, headings fitted to the sheet, files
// highlighted in mono unless the settings say otherwise (or terminal looks are not read).
PrinterDialect pagePrinterDialect();

}  // namespace vellip
