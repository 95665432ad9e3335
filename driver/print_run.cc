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
#include "text/visible_text.h"

namespace vellip {
namespace {

void printFiles(const std::vector<std::string>& files, PrintJob& job, const PrintOption& option,
                bool standardInput) {
  for (const std::string& file : files) {
    if (job.stopRequested != StopState::Clear) return;
    if (standardInput && file == StandardStreamName) {
      printStandardInput(job, option);
      continue;
    }
    job.filePath = file;
    printFile(job, option);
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
  moreFiles.clear();
}

// Sends everything to the open output; answers whether an alert told of trouble.
bool printTo(std::FILE* output, const std::vector<std::string>& files, char* store, PrintConsole& console,
             bool standardInput, PrintRunReport& report) {
  const PrintOption& option = currentOption();
  PrintJob job(sheetGeometry, store, output, console);
  writeControlCodes(job.output.stream(), option.resetCodes);
  writeControlCodes(job.output.stream(), option.setupCodes);
  job.printedStamp = formatStamp(systemDateTime());
  printFiles(files, job, option, standardInput);
  bool holdsText = job.lineIndex > 0 || job.linePos > 0;
  if (holdsText && job.stopRequested != StopState::DuringOutput) printSheet(job, option);
  writeControlCodes(job.output.stream(), option.resetCodes);
  report.stopped = job.stopRequested != StopState::Clear && !job.output.failed();
  report.sheetsSent = job.sheetsSent;
  return job.troubleReported;
}

std::unique_ptr<Output> openOutput(const PrintRunChoices& choices, std::string& error) {
  if (choices.standardStreams && std::strcmp(printSettings.outputPath, StandardStreamName) == 0)
    return Output::standardOutput(error);
  return Output::open(printSettings.outputPath, choices.printer, error);
}

}  // namespace

PrintRunReport runPrint(const std::vector<std::string>& files, PrintConsole& console,
                        const PrintRunChoices& choices) {
  PrintRunReport report;
  if (outputIsInput(printSettings.outputPath, files)) {
    console.showAlert(OutputIsInputMessage);
    report.troubleReported = true;
    return report;
  }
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
  std::unique_ptr<Output> output = openOutput(choices, error);
  if (!output) {
    console.showAlert(error.c_str());
    report.troubleReported = true;
    return report;
  }
  report.troubleReported =
      printTo(output->stream(), files, store.get(), console, choices.standardStreams, report);
  if (!output->close(error)) {
    console.showAlert(error.c_str());
    report.troubleReported = true;
  }
  clearFileList();
  return report;
}

PrintRunReport printFileList(const std::vector<std::string>& names, PrintConsole& console) {
  FileListMatches matches = matchFileList(names);
  // A name that matched when the list was checked but matches nothing now.
  for (const std::string& name : matches.unmatched)
    console.showAlert(("Can't find file " + messageName(name)).c_str());
  PrintRunReport report = runPrint(matches.files, console);
  report.troubleReported |= !matches.unmatched.empty();
  return report;
}

}  // namespace vellip
