// A whole run through the engine.
#include "engine/print_all.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/contents_sheet.h"
#include "engine/file_reader.h"
#include "engine/print_job.h"
#include "engine/sheet_composer.h"
#include "highlight/run_highlighter.h"
#include "platform/byte_sink.h"
#include "platform/clock.h"
#include "records/control_codes.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"

namespace vellip {
namespace {

// Prints each file in turn; `input` is standard input, or the copy of it that both passes of a
// counted run read.
void printFiles(const std::vector<std::string>& files, PrintJob& job, const PrintOption& option,
                bool standardInput, std::FILE* input, bool& readingStandardInput) {
  job.fileIndex = 0;
  forEachFile(files, standardInput, [&](const std::string& path, bool isStandardInput) {
    job.sheetsBeforeFile = job.sheetNumber;
    readingStandardInput = isStandardInput;
    if (isStandardInput) {
      printStandardInput(job, option, input);
    } else {
      job.filePath = path;
      printFile(job, option);
    }
    if (job.counting) job.sheetCounts.push_back(job.sheetNumber - job.sheetsBeforeFile);
    ++job.fileIndex;
    return job.stopRequested == StopState::Clear;
  });
}

// The console of the pass that counts: it shows nothing and takes no key; a stop signal stops it
// as it stops the run.
class CountingConsole final : public ScreenlessConsole {
 public:
  explicit CountingConsole(PrintConsole& run) : run_(run) {}
  void waitForInput() override {}
  void showAlert(const char*) override {}
  PollRate pollRate() const override { return {run_.pollRate().bytes, std::chrono::nanoseconds(0)}; }
  bool pausesForPrinter() const override { return false; }
  bool sendsEverySheet() const override { return false; }
  bool stopSignalled() override { return run_.stopSignalled(); }

 private:
  PrintConsole& run_;
};

class NullSink final : public ByteSink {
 public:
  bool write(std::string_view) override { return true; }
  bool close(std::string&) override { return true; }
};

// The sheets of the run (its contents' included), or of each file when files start on a new sheet:
// the run composed once with nothing sent, in a job of the run's shape.
std::vector<std::int32_t> countSheets(const PrintJob& run, const PrintOption& option,
                                      const std::vector<std::string>& files, bool standardInput,
                                      std::FILE* input) {
  CountingConsole console(run.console);
  NullSink nothing;
  auto store = std::make_unique_for_overwrite<char[]>(charStoreSize(sheetGeometry, run.dialect.text));
  PrintJob job(sheetGeometry, store.get(), nothing, console, run.dialect);
  job.counting = true;
  job.origin = run.origin;
  job.printedAt = run.printedAt;
  job.numberWidth = run.numberWidth;
  job.wrapMark = run.wrapMark;
  job.labelsFiles = run.labelsFiles;
  // The contents' sheets count with the run's: a row for each file whose text is read.
  std::int32_t entries = 0;
  if (printSettings.contents) job.fileStarts = [&entries](const std::string&) { ++entries; };
  bool readingStandardInput = false;
  printFiles(files, job, option, standardInput, input, readingStandardInput);
  if (storeHoldsText(job)) printSheet(job, option);
  if (!run.countsPerFile) return {job.sheetNumber + contentsSheets(job, entries)};
  return job.sheetCounts;
}

// Standard input copied to a temporary file, read from its start; standard input itself when the
// copy cannot be made.
std::FILE* copyOfStandardInput() {
  std::FILE* copy = std::tmpfile();
  if (copy == nullptr) return stdin;
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) {
    if (std::fwrite(buffer, 1, got, copy) != got) break;
  }
  std::rewind(copy);
  return copy;
}

bool readsStandardInput(const std::vector<std::string>& files, bool standardInput) {
  bool reads = false;
  forEachFile(files, standardInput, [&](const std::string&, bool isStandardInput) {
    reads = reads || isStandardInput;
    return true;
  });
  return reads;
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
  job.printedAt = job.origin.printed ? localDateTime(*job.origin.printed) : systemDateTime();
  prepareListing(job, printSettings.lineNumbers ? mostLines(files, standardInput) : 0);
  prepareHeadings(job, files.size());
  std::FILE* input = stdin;
  bool readingStandardInput = false;
  if (countsSheets(job)) {
    job.countsPerFile = printSettings.startFiles == NewSheet;
    if (readsStandardInput(files, standardInput)) input = copyOfStandardInput();
    job.sheetCounts = countSheets(job, option, files, standardInput, input);
    if (input != stdin) std::rewind(input);
  }
  // The contents' entries, each noted as its file's text is about to be read.
  std::vector<ContentsEntry> contents;
  const auto fileStarts = job.fileStarts;
  if (printSettings.contents) {
    job.fileStarts = [&](const std::string& path) {
      contents.push_back(contentsEntry(job, readingStandardInput));
      if (fileStarts) fileStarts(path);
    };
  }
  std::optional<RunHighlighter> highlighter;
  if (job.dialect.highlight != HighlightStyle::Off) {
    highlighter.emplace(job.dialect.highlight, printSettings.language, files,
                        standardInput ? StandardStreamName : "",
                        [&job](const std::string& problem) { job.console.showAlert(problem.c_str()); });
    job.highlighter = &*highlighter;
  }
  printFiles(files, job, option, standardInput, input, readingStandardInput);
  job.highlighter = nullptr;
  job.fileStarts = fileStarts;
  if (input != stdin) std::fclose(input);
  if (storeHoldsText(job) && job.stopRequested != StopState::DuringOutput) printSheet(job, option);
  if (!contents.empty() && job.stopRequested == StopState::Clear) printContents(job, option, contents);
  job.output.put(controlCodeBytes(option.resetCodes));
  job.output.flush();
}

}  // namespace vellip
