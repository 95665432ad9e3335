// A whole run through the engine.
#include "engine/print_all.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "engine/file_reader.h"
#include "engine/print_job.h"
#include "engine/sheet_composer.h"
#include "options/control_codes.h"
#include "options/print_option.h"
#include "options/sheet_geometry.h"
#include "platform/system.h"
#include "settings/print_settings.h"

namespace vellip {
namespace {

void printFiles(const std::vector<std::string>& files, PrintJob& job, const PrintOption& option,
                bool standardInput) {
  forEachFile(files, standardInput, [&](const std::string& path, bool isStandardInput) {
    if (isStandardInput) {
      printStandardInput(job, option);
    } else {
      job.filePath = path;
      printFile(job, option);
    }
    return job.stopRequested == StopState::Clear;
  });
}

// The most lines any file of the run has; standard input, which cannot be read twice, counts as
// none.
std::int64_t mostLines(const std::vector<std::string>& files, bool standardInput) {
  std::int64_t most = 0;
  forEachFile(files, standardInput, [&](const std::string& path, bool isStandardInput) {
    if (!isStandardInput) most = std::max(most, lineCount(path));
    return true;
  });
  return most;
}

}  // namespace

void printAll(PrintJob& job, const PrintOption& option, const std::vector<std::string>& files,
              bool standardInput) {
  job.output.put(controlCodeBytes(option.resetCodes));
  job.output.put(controlCodeBytes(option.setupCodes));
  job.printedStamp = formatStamp(job.origin.printed ? localDateTime(*job.origin.printed) : systemDateTime());
  prepareListing(job, printSettings.lineNumbers ? mostLines(files, standardInput) : 0);
  printFiles(files, job, option, standardInput);
  if (storeHoldsText(job) && job.stopRequested != StopState::DuringOutput) printSheet(job, option);
  job.output.put(controlCodeBytes(option.resetCodes));
  job.output.flush();
}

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

}  // namespace vellip
