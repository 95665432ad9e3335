// A whole run through the engine.
#include "engine/print_all.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "engine/file_reader.h"
#include "engine/print_job.h"
#include "engine/sheet_composer.h"
#include "highlight/run_highlighter.h"
#include "platform/clock.h"
#include "records/control_codes.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"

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
  std::optional<RunHighlighter> highlighter;
  if (job.dialect.highlight != HighlightStyle::Off) {
    highlighter.emplace(job.dialect.highlight, printSettings.language, files,
                        standardInput ? StandardStreamName : "",
                        [&job](const std::string& problem) { job.console.showAlert(problem.c_str()); });
    job.highlighter = &*highlighter;
  }
  printFiles(files, job, option, standardInput);
  job.highlighter = nullptr;
  if (storeHoldsText(job) && job.stopRequested != StopState::DuringOutput) printSheet(job, option);
  job.output.put(controlCodeBytes(option.resetCodes));
  job.output.flush();
}

}  // namespace vellip
