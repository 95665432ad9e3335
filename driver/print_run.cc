// The print run.
#include "driver/print_run.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/dos_services.h"
#include "engine/file_reader.h"
#include "engine/print_job.h"
#include "engine/sheet_composer.h"
#include "forms/screen_output.h"
#include "options/control_codes.h"
#include "options/print_option.h"
#include "options/sheet_geometry.h"
#include "render/page_printer.h"
#include "settings/print_settings.h"
#include "text/visible_text.h"

namespace vellip {
namespace {

constexpr std::size_t MessageRoom = 79;  // of the message row

// Calls `take` with each file in order, and with standard input where its name stands for it,
// while `take` answers true.
template <class Take>
void forEachFile(const std::vector<std::string>& files, bool standardInput, Take take) {
  for (const std::string& file : files) {
    if (!take(file, standardInput && file == StandardStreamName)) return;
  }
}

bool canRead(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in != nullptr) std::fclose(in);
  return in != nullptr;
}

// Whether the run has anything it can print: standard input, or a file of the list that can be
// read now.
bool anyFileReadable(const std::vector<std::string>& files, bool standardInput) {
  for (const std::string& file : files) {
    if ((standardInput && file == StandardStreamName) || canRead(file)) return true;
  }
  return false;
}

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

// What the engine needs of a geometry to lay out sheets at all; the checks of the forms ask more
// of an option, and tests print tiny sheets that those checks refuse.
bool sheetGeometryPrintable(const SheetGeometry& g) {
  return g.columns >= 2 && g.columns <= 4 && g.linesPerColumn > 0 && g.columnWidth > 0 && g.capacity > 0 &&
         g.capacity <= 99999;
}

// While the output is a FIFO that nobody reads yet: says so, and looks for F2 now and then.
// Answers whether to go on waiting; a confirmed stop or a stop signal gives up.
bool waitForReader(const char* path, PrintConsole& console) {
  constexpr auto Pause = std::chrono::milliseconds(50);
  console.showMessage(withName("Waiting for a reader of ", path, MessageRoom).c_str());
  std::this_thread::sleep_for(Pause);
  for (int event; (event = console.readEvent()) != 0;) {
    if (event == KeyF2 && askStopPrinting(console)) return false;
  }
  return !console.stopSignalled();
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
  if (storeHoldsText(job) && job.stopRequested != StopState::DuringOutput) printSheet(job, option);
  writeControlCodes(job.output.stream(), option.resetCodes);
  report.stopped = job.stopRequested != StopState::Clear && !job.output.failed();
  report.sheetsSent = job.sheetsSent;
  return job.troubleReported;
}

std::unique_ptr<Output> openOutput(const PrintRunChoices& choices, PrintConsole& console,
                                   std::string& error) {
  const char* path = printSettings.outputPath;
  if (choices.standardStreams && std::strcmp(path, StandardStreamName) == 0)
    return Output::standardOutput(error);
  return Output::open(path, choices.printer, error, [&] { return waitForReader(path, console); });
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
  int gap = std::max(low16(option.verticalGap), 0);
  int rows = g.columns == 4 ? 2 * g.linesPerColumn + gap : g.linesPerColumn;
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
                   const std::vector<std::string>& files, char* store, PrintConsole& console,
                   PrintRunReport& report, std::string& error) {
  if (format == OutputFormat::Raw)
    return printTo(output.stream(), files, store, console, choices.standardStreams, report);
  std::unique_ptr<PagePrinter> pages = PagePrinter::open(output.stream(), pageSetup(format, choices), error);
  if (!pages) return false;
  bool trouble = printTo(pages->stream(), files, store, console, choices.standardStreams, report);
  pages->close(error);
  return trouble;
}

}  // namespace

OutputFormat outputFormatFor(const char* outputPath) {
  if (isPdfDevice(outputPath) || endsWith(outputPath, ".pdf")) return OutputFormat::Pdf;
  if (endsWith(outputPath, ".ps")) return OutputFormat::PostScript;
  return OutputFormat::Raw;
}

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
  if (!anyFileReadable(files, choices.standardStreams)) {  // the output is left as it is
    for (const std::string& file : files) console.showAlert(("Can't open file " + messageName(file)).c_str());
    report.troubleReported = true;
    return report;
  }
  std::string error;
  OutputFormat format = choices.format.value_or(outputFormatFor(printSettings.outputPath));
  if (format != OutputFormat::Raw && !Document::fontAvailable(error)) {  // before the output is made
    console.showAlert(error.c_str());
    report.troubleReported = true;
    return report;
  }
  std::unique_ptr<Output> output = openOutput(choices, console, error);
  if (!output && console.stopSignalled()) {
    report.stopped = true;
  } else if (!output) {
    console.showAlert(error.c_str());
    report.troubleReported = true;
  }
  if (!output) return report;
  std::string pageError;
  report.troubleReported |=
      printToOutput(*output, format, choices, files, store.get(), console, report, pageError);
  bool closed = output->close(error);
  // One alert for the output: the page printer's when it failed, since its writes went there. The
  // file list stays, so that the user can print again.
  if (!closed || !pageError.empty()) {
    console.showAlert((pageError.empty() ? error : pageError).c_str());
    report.troubleReported = true;
    return report;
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
