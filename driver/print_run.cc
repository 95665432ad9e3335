// The print run.
#include "driver/print_run.h"

#include <cstring>

#include "platform/dos_services.h"
#include "engine/file_reader.h"
#include "engine/print_job.h"
#include "engine/sheet_composer.h"
#include "options/control_codes.h"
#include "options/print_option.h"
#include "options/sheet_geometry.h"
#include "settings/print_settings.h"

namespace vellip {
namespace {

// Everything up to the token's last '/': the directory the matches are found in.
std::string directoryPrefix(const std::string& token) {
  std::size_t slash = token.rfind('/');
  return slash == std::string::npos ? std::string() : token.substr(0, slash + 1);
}

void printFiles(const std::vector<std::string>& tokens, PrintJob& job, const PrintOption& option) {
  for (const std::string& token : tokens) {
    if (job.stopRequested != StopState::Clear) return;
    std::string prefix = directoryPrefix(token);
    std::vector<std::string> matches = findFiles(token);
    if (matches.empty()) {  // the file was there when the list was checked, but is gone now
      job.console.showAlert(("Can't find file " + token).c_str());
      job.troubleReported = true;
    }
    for (const std::string& name : matches) {
      if (job.stopRequested != StopState::Clear) return;
      job.filePath = prefix + name;
      printFile(job, option);
    }
  }
}

// What the engine needs of a geometry to lay out sheets at all; the checks of the forms ask more
// of an option, and tests print tiny sheets that those checks refuse.
bool sheetGeometryPrintable(const SheetGeometry& g) {
  return g.columns >= 2 && g.columns <= 4 && g.linesPerColumn > 0 && g.columnWidth > 0 && g.capacity > 0 &&
         g.capacity <= 99999;
}

void clearFileList() {
  printSettings.overwrite = 0;
  std::memset(printSettings.fileLines, 0, sizeof printSettings.fileLines);
}

// Sends everything to the open output; answers whether an alert told of trouble.
bool printTo(std::FILE* output, const std::vector<std::string>& tokens, char* store, PrintConsole& console,
             PrintRunReport& report) {
  const PrintOption& option = currentOption();
  PrintJob job(sheetGeometry, store, output, console);
  writeControlCodes(job.output.stream(), option.resetCodes);
  writeControlCodes(job.output.stream(), option.setupCodes);
  job.printedStamp = formatStamp(systemDateTime());
  printFiles(tokens, job, option);
  if (storeHoldsText(job) && job.stopRequested != StopState::DuringOutput) printSheet(job, option);
  writeControlCodes(job.output.stream(), option.resetCodes);
  report.stopped = job.stopRequested != StopState::Clear && !job.output.failed();
  return job.troubleReported;
}

}  // namespace

PrintRunReport runPrint(const std::vector<std::string>& tokens, PrintConsole& console) {
  PrintRunReport report;
  if (!sheetGeometryPrintable(sheetGeometry)) {
    console.showAlert("The sheet format of this option cannot be printed.");
    report.troubleReported = true;
    return report;
  }
  MemoryBlock store = allocateBlock(2 * static_cast<std::size_t>(sheetGeometry.capacity));
  if (!store) {
    console.showAlert("Not enough memory. Try less compressed option.");
    report.notEnoughMemory = true;
    return report;
  }
  std::string error;
  std::unique_ptr<Output> output = Output::open(printSettings.outputPath, error);
  if (!output) {
    console.showAlert(error.c_str());
    report.troubleReported = true;
    return report;
  }
  report.troubleReported = printTo(output->stream(), tokens, store.get(), console, report);
  if (!output->close(error)) {
    console.showAlert(error.c_str());
    report.troubleReported = true;
  }
  clearFileList();
  return report;
}

}  // namespace vellip
