// The print run.
#include "driver/print_run.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/dos_services.h"
#include "engine/file_reader.h"
#include "engine/print_job.h"
#include "engine/sheet_composer.h"
#include "options/control_codes.h"
#include "options/print_option.h"
#include "options/sheet_geometry.h"
#include "render/page_printer.h"
#include "settings/print_settings.h"

namespace vellip {
namespace {

// Everything up to the token's last '/': the directory the matches are found in.
std::string directoryPrefix(const std::string& token) {
  std::size_t slash = token.rfind('/');
  return slash == std::string::npos ? std::string() : token.substr(0, slash + 1);
}

void printFiles(const std::vector<std::string>& tokens, PrintJob& job, const PrintOption& option,
                bool standardInput) {
  for (const std::string& token : tokens) {
    if (job.stopRequested != StopState::Clear) return;
    if (standardInput && token == StandardStreamName) {
      printStandardInput(job, option);
      continue;
    }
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
  moreFiles.clear();
}

// Sends everything to the open output; answers whether an alert told of trouble.
bool printTo(std::FILE* output, const std::vector<std::string>& tokens, char* store, PrintConsole& console,
             bool standardInput, PrintRunReport& report) {
  const PrintOption& option = currentOption();
  PrintJob job(sheetGeometry, store, output, console);
  writeControlCodes(job.output.stream(), option.resetCodes);
  writeControlCodes(job.output.stream(), option.setupCodes);
  job.printedStamp = formatStamp(systemDateTime());
  printFiles(tokens, job, option, standardInput);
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

bool endsWith(const char* path, const char* suffix) {
  std::size_t length = std::strlen(path), suffixLength = std::strlen(suffix);
  return length > suffixLength && strcasecmp(path + length - suffixLength, suffix) == 0;
}

// The option's numbers as the sheet geometry reads them: the low 16 bits, signed.
int low16(std::int32_t value) { return static_cast<std::int16_t>(value); }

// Every row the composer sends for a sheet, the heading included, and the widest of them.
PageLimits sheetCells(const PrintOption& option) {
  const SheetGeometry& g = sheetGeometry;
  int perRow = g.columns == 3 ? 3 : 2;
  int rows = g.columns == 4 ? 2 * g.linesPerColumn + std::max(low16(option.verticalGap), 0) : g.linesPerColumn;
  int width = perRow * g.columnWidth + (perRow - 1) * low16(option.gutterWidth);
  return {std::max(width, low16(option.sheetWidth)), rows + (printSettings.sheetHeadings ? 1 : 0)};
}

// The printer's language, told by the bytes of the option's reset codes.
PrinterLanguage optionLanguage(const PrintOption& option) {
  char* bytes = nullptr;
  std::size_t length = 0;
  std::FILE* memory = open_memstream(&bytes, &length);
  if (memory == nullptr) return PrinterLanguage::Escp;
  writeControlCodes(memory, option.resetCodes);
  std::fclose(memory);
  PrinterLanguage language = printerLanguageOf(std::string_view(bytes, length));
  std::free(bytes);
  return language;
}

Paper localePaperChoice() {
  PaperMillimetres paper = localePaper();
  return paper.width == 216 && paper.height == 279 ? Paper::Letter : Paper::A4;
}

PagePrinterSetup pageSetup(OutputFormat format, const PrintRunChoices& choices) {
  const PrintOption& option = currentOption();
  return {.format = format == OutputFormat::PostScript ? DocumentFormat::PostScript : DocumentFormat::Pdf,
          .paper = choices.paper.value_or(localePaperChoice()),
          .language = optionLanguage(option),
          .encoding = TextEncoding::Cp437,
          .sheet = sheetCells(option),
          .documentTime = sourceDateEpoch()};
}

// Prints to the output, through the page printer when pages are asked for; answers whether an
// alert told of trouble. A page printer that cannot start or finish leaves its `error`.
bool printToOutput(Output& output, OutputFormat format, const PrintRunChoices& choices,
                   const std::vector<std::string>& tokens, char* store, PrintConsole& console,
                   PrintRunReport& report, std::string& error) {
  if (format == OutputFormat::Raw)
    return printTo(output.stream(), tokens, store, console, choices.standardStreams, report);
  std::unique_ptr<PagePrinter> pages = PagePrinter::open(output.stream(), pageSetup(format, choices), error);
  if (!pages) return false;
  bool trouble = printTo(pages->stream(), tokens, store, console, choices.standardStreams, report);
  pages->close(error);
  return trouble;
}

}  // namespace

OutputFormat outputFormatFor(const char* outputPath) {
  if (isPdfDevice(outputPath) || endsWith(outputPath, ".pdf")) return OutputFormat::Pdf;
  if (endsWith(outputPath, ".ps")) return OutputFormat::PostScript;
  return OutputFormat::Raw;
}

PrintRunReport runPrint(const std::vector<std::string>& tokens, PrintConsole& console,
                        const PrintRunChoices& choices) {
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
  OutputFormat format = choices.format.value_or(outputFormatFor(printSettings.outputPath));
  if (format != OutputFormat::Raw && !Document::fontAvailable(error)) {  // before the output is made
    console.showAlert(error.c_str());
    report.troubleReported = true;
    return report;
  }
  std::unique_ptr<Output> output = openOutput(choices, error);
  if (!output) {
    console.showAlert(error.c_str());
    report.troubleReported = true;
    return report;
  }
  std::string pageError;
  report.troubleReported =
      printToOutput(*output, format, choices, tokens, store.get(), console, report, pageError);
  // One alert for the output: the page printer's when it failed, since its writes went there.
  if (!output->close(error) || !pageError.empty()) {
    console.showAlert((pageError.empty() ? error : pageError).c_str());
    report.troubleReported = true;
  }
  clearFileList();
  return report;
}

}  // namespace vellip
