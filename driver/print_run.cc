// The print run.
#include "driver/print_run.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "driver/progress_line.h"
#include "engine/contents_sheet.h"
#include "engine/file_reader.h"
#include "engine/page_setup.h"
#include "engine/print_all.h"
#include "engine/print_job.h"
#include "forms/screen_output.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/output.h"
#include "platform/paper.h"
#include "platform/spooler.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"
#include "render/page_printer.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace vellip {
namespace {

constexpr std::size_t MessageRoom = 79;  // of the message row

// Whether the run has anything it can print: standard input, or a file of the list that can be
// opened now. When it has not, each file is reported.
bool anyFileReadable(const std::vector<std::string>& files, bool standardInput, PrintConsole& console) {
  std::vector<std::pair<std::string, int>> failed;
  for (const std::string& file : files) {
    if (standardInput && file == StandardStreamName) return true;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in != nullptr) {
      std::fclose(in);
      return true;
    }
    failed.emplace_back(file, errno);
  }
  for (const auto& [file, error] : failed) console.showAlert(cantOpenAlert(error, file).c_str());
  return false;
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
  console.showMessage(withName("Waiting for a reader of ", visibleText(path), MessageRoom).c_str());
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

// Where the run goes: the spooler's queue for the printer's names, with the format it takes.
struct Destination {
  std::optional<PrintQueue> queue;
  OutputFormat format;
  PaperSize paper;
};

// Finds the queue for the printer's names, asking `stopping` while the spooler keeps silent; false,
// with `error` set, when there is none to send to (left empty after a stop).
bool findDestination(const std::string& outputName, const PrintRunChoices& choices, Destination& where,
                     std::string& error, const std::function<bool()>& stopping) {
  if (isPrinterName(outputName)) {
    where.queue = findPrintQueue(choices.printer, messageName(choices.printer), error, stopping);
    if (!where.queue) return false;
  }
  bool driven = where.queue && !where.queue->raw;
  where.format = choices.format.value_or(driven ? OutputFormat::Pdf : outputFormatFor(outputName.c_str()));
  PaperPoints paper = where.queue && where.queue->paper ? *where.queue->paper : defaultPaper();
  where.paper = choices.paper.value_or(PaperSize{paper.width, paper.height});
  return true;
}

// The run's line store and the dialect of the printer it sends to, which sized it.
struct PrintStore {
  char* bytes;
  PrinterDialect dialect;
};

const char* documentFormat(OutputFormat format) {
  if (format == OutputFormat::Pdf) return PdfFormat;
  if (format == OutputFormat::PostScript) return PostScriptFormat;
  return RawFormat;
}

// Before the engine starts or once it is done, while the spooler or the output takes no bytes (a
// reader or a spooler that has stalled): whether F2 is confirmed or a stop signal has come. A stop
// is noted in `stopped`.
bool stopOutsideTheEngine(PrintConsole& console, bool& stopped) {
  for (int event; !stopped && (event = console.readEvent()) != 0;) {
    stopped = event == KeyF2 && askStopPrinting(console);
  }
  stopped = stopped || console.stopSignalled();
  return stopped;
}

// Sends everything to the open output, or to the page printer in front of it when there is one;
// answers whether an alert told of trouble. A stop while the output takes no bytes ends the run as
// one between rows does; after the run, it gives the rest up.
bool printTo(RunOutput& output, PagePrinter* pages, const std::vector<std::string>& files,
             const PrintStore& store, PrintConsole& console, const PrintRunChoices& choices,
             PrintRunReport& report) {
  PrintJob job(sheetGeometry, store.bytes, pages != nullptr ? static_cast<ByteSink&>(*pages) : output,
               console, store.dialect);
  job.origin = choices.origin;
  if (pages != nullptr) {
    job.fileStarts = [pages, &job](const std::string& path) {
      pages->fileStarts(nameAsUtf8(path),
                        {job.lineIndex / job.linesPerColumn, job.lineIndex % job.linesPerColumn});
    };
    job.contentsStarts = [pages] { pages->contentsStarts(ContentsName); };
  }
  output.whileStalled([&job] { return stopWhileStalled(job); });
  printAll(job, currentOption(), files, choices.standardStreams);
  output.whileStalled([&console, &report] { return stopOutsideTheEngine(console, report.stopped); });
  report.stopped = job.stopRequested != StopState::Clear && (!job.output.failed() || output.givenUp());
  report.sheetsSent = job.sheetsSent;
  return job.troubleReported;
}

// The spooler's job goes on the connection its queue was found on, which `where` hands over.
std::unique_ptr<RunOutput> openOutput(const std::string& name, Destination& where,
                                      const std::vector<std::string>& files, const PrintRunChoices& choices,
                                      PrintConsole& console, std::string& error) {
  const char* path = name.c_str();
  if (where.queue) {
    SpoolerJobRequest request{.title = jobTitle(files, choices.standardStreams),
                              .format = documentFormat(where.format),
                              .copies = choices.copies,
                              .sides = choices.sides,
                              .options = choices.jobOptions};
    return openSpoolerJob(std::move(*where.queue), request);
  }
  if (choices.standardStreams && name == StandardStreamName) return Output::standardOutput(error);
  return Output::open(path, error, [&] { return waitForReader(path, console); });
}

bool endsWith(const char* path, const char* suffix) {
  std::size_t length = std::strlen(path), suffixLength = std::strlen(suffix);
  return length > suffixLength && strcasecmp(path + length - suffixLength, suffix) == 0;
}

// "NAME and N more" for a run of `count` files, the first named `first`; the name alone for one.
std::string filesTitle(const std::string& first, std::size_t count) {
  if (count == 1) return first;
  return first + " and " + std::to_string(count - 1) + " more";
}

// The document's title: the title given for the run, else the files' as the outline names them,
// the first with its directory and standard input by what the job calls it.
std::string documentTitle(const std::vector<std::string>& files, const PrintRunChoices& choices) {
  if (printSettings.title[0] != '\0') return nameAsUtf8(printSettings.title);
  if (files.empty()) return {};
  std::string first = files.front();
  if (choices.standardStreams && first == StandardStreamName)
    first = choices.origin.title.empty() ? StandardInputName : choices.origin.title;
  return filesTitle(nameAsUtf8(first), files.size());
}

PagePrinterSetup pageSetup(const Destination& where, const std::vector<std::string>& files,
                           const PrintRunChoices& choices, const PrinterDialect& dialect) {
  const PrintOption& option = currentOption();
  return {
      .format = where.format == OutputFormat::PostScript ? DocumentFormat::PostScript : DocumentFormat::Pdf,
      .paper = where.paper,
      .language = optionLanguage(option),
      .encoding = dialect.text,
      .sheet = sheetCells(option),
      .documentTime = choices.origin.printed ? choices.origin.printed : sourceDateEpoch(),
      .shape = sheetShape(option),
      .creator = ProgramName,
      .terminalLooks = printSettings.terminalLooks != 0 || dialect.highlight != HighlightStyle::Off,
      .title = documentTitle(files, choices),
      .documentLanguage =
          localeLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"))};
}

// Prints to the output, through the page printer when pages are asked for; answers whether an
// alert told of trouble. Pages of a run that sends no sheet make no document. A page printer that
// cannot start or finish leaves its `error`.
bool printToOutput(RunOutput& output, const Destination& where, const PrintRunChoices& choices,
                   const std::vector<std::string>& files, const PrintStore& store, PrintConsole& console,
                   PrintRunReport& report, std::string& error) {
  if (where.format == OutputFormat::Raw)
    return printTo(output, nullptr, files, store, console, choices, report);
  std::unique_ptr<PagePrinter> pages =
      PagePrinter::open(output, pageSetup(where, files, choices, store.dialect), error);
  if (!pages) return false;
  bool trouble = printTo(output, pages.get(), files, store, console, choices, report);
  if (report.sheetsSent == 0 && !choices.documentWithoutSheets) {
    pages->abandon();
  } else {
    pages->close(error);
  }
  return trouble;
}

// A run made ready: where its bytes go and in which dialect, its line store and its open output.
struct PreparedRun {
  Destination where;
  PrinterDialect dialect;
  MemoryBlock store;
  std::unique_ptr<RunOutput> output;
};

// An alert that ends the run before it prints.
bool refuse(PrintConsole& console, PrintRunReport& report, const char* alert) {
  console.showAlert(alert);
  report.troubleReported = true;
  return false;
}

// The checks, the destination, the line store and the fonts, then the output; false, with the
// report saying why, when the run cannot start. Nothing is created or emptied before the output.
bool prepareRun(const FileListMatches& matches, const std::string& outputName, PrintConsole& console,
                const PrintRunChoices& choices, PreparedRun& run, PrintRunReport& report) {
  const std::vector<std::string>& files = matches.files;
  for (const std::string& name : matches.unmatched) {  // it matched when the list was checked
    console.showAlert(("Can't find file " + messageName(name)).c_str());
    report.troubleReported = true;
  }
  if (outputIsInput(outputName.c_str(), files, choices.standardStreams))
    return refuse(console, report, OutputIsInputMessage);
  if (!sheetGeometryPrintable(sheetGeometry))
    return refuse(console, report, "The sheet format of this option cannot be printed.");
  std::string error;
  if (isPrinterName(outputName)) report.queue = choices.printer;  // the queue asked for, until it is found
  if (!findDestination(outputName, choices, run.where, error,
                       [&console, &report] { return stopOutsideTheEngine(console, report.stopped); }))
    return report.stopped ? false : refuse(console, report, error.c_str());
  if (run.where.queue) report.queue = run.where.queue->name;
  // Raw printers take code page 437, the page printer UTF-8, which needs more room in the store.
  const bool raw = run.where.format == OutputFormat::Raw;
  run.dialect = raw ? rawPrinterDialect(currentOption()) : pagePrinterDialect();
  run.store = allocateBlock(charStoreSize(sheetGeometry, run.dialect.text));
  if (!run.store) {
    console.showAlert("Not enough memory. Try less compressed option.");
    report.notEnoughMemory = true;
    return false;
  }
  if (!anyFileReadable(files, choices.standardStreams, console)) {  // the output is left as it is
    report.troubleReported = true;
    return false;
  }
  if (!raw && !Document::fontAvailable(error))  // before the output is made
    return refuse(console, report, error.c_str());
  run.output = openOutput(outputName, run.where, files, choices, console, error);
  if (!run.output && console.stopSignalled()) {
    report.stopped = true;
    return false;
  }
  return run.output ? true : refuse(console, report, error.c_str());
}

// Closes the output and tells how the run ended. A run that sends no sheet keeps nothing that can
// be taken back: no job, no document, an old file as it was; raw bytes to a file or a device stay
// as they always were. The file list is cleared once the output is closed whole.
void closeRun(PreparedRun& run, const std::string& outputName, PrintConsole& console,
              const PrintRunChoices& choices, const std::string& pageError, PrintRunReport& report) {
  const bool keepNothing = report.sheetsSent == 0 && !choices.documentWithoutSheets && pageError.empty() &&
                           (run.where.queue || run.where.format != OutputFormat::Raw);
  if (keepNothing) {
    run.output.reset();
    clearFileList();
    return;
  }
  std::string error;
  const bool closed = run.output->close(error);
  report.jobId = run.output->jobId();
  // A pipeline's reader that has read enough (vellip ... | head) is no error of the run.
  if (!closed && run.output->readerGone() && choices.standardStreams && outputName == StandardStreamName) {
    report.readerGone = true;
    return;
  }
  // One alert for the output: its own when it failed, since the page printer's writes went there
  // too; none when a stop gave it up. The file list stays, so that the user can print again.
  if (!run.output->givenUp() && (!closed || !pageError.empty())) {
    refuse(console, report, (closed ? pageError : error).c_str());
    return;
  }
  clearFileList();
}

}  // namespace

std::string datedTimesText() {
  return "seconds from 0 to " + std::to_string(LatestDatedTime) + " (9999-12-31 23:59:59 UTC)";
}

std::string sourceDateEpochProblem() {
  const std::optional<std::string> epoch = sourceDateEpochOutOfRange();
  if (!epoch) return {};
  return "SOURCE_DATE_EPOCH takes " + datedTimesText() + ": " + messageName(*epoch);
}

std::string jobTitle(const std::vector<std::string>& files, bool standardInput) {
  if (printSettings.title[0] != '\0') return nameAsUtf8(printSettings.title);
  if (files.empty()) return {};
  const std::string& path = files.front();
  // The spooler takes names in UTF-8; a name on disk in another encoding is read as code page 437.
  std::string first = standardInput && path == StandardStreamName
                          ? "(standard input)"
                          : nameAsUtf8(path.substr(path.find_last_of('/') + 1));
  return filesTitle(first, files.size());
}

std::string sentReport(const PrintRunReport& report, const std::string& outputName, std::size_t room) {
  std::string where = visibleText(report.queue.empty() ? outputName : report.queue);
  std::string job = report.jobId > 0 ? " (job " + std::to_string(report.jobId) + ")" : "";
  if (room > 0)
    where =
        withName("", where, room - std::min(room, runSummary(report.sheetsSent, job, report.stopped).size()));
  return runSummary(report.sheetsSent, where + job, report.stopped);
}

OutputFormat outputFormatFor(const char* outputPath) {
  if (isPdfDevice(outputPath) || endsWith(outputPath, ".pdf")) return OutputFormat::Pdf;
  if (endsWith(outputPath, ".ps")) return OutputFormat::PostScript;
  return OutputFormat::Raw;
}

PrintRunReport runPrint(const FileListMatches& matches, const std::string& outputName, PrintConsole& console,
                        const PrintRunChoices& choices) {
  PrintRunReport report;
  PreparedRun run;
  if (!prepareRun(matches, outputName, console, choices, run, report)) return report;
  std::string pageError;
  report.troubleReported |= printToOutput(*run.output, run.where, choices, matches.files,
                                          {run.store.get(), run.dialect}, console, report, pageError);
  closeRun(run, outputName, console, choices, pageError, report);
  return report;
}

}  // namespace vellip
