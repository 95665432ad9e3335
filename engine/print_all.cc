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

void printFiles(const std::vector<std::string>& tokens, PrintJob& job, const PrintOption& option,
                bool standardInput) {
  forEachFile(tokens, standardInput, job.console, job.troubleReported,
              [&](const std::string& path, bool isStandardInput) {
                if (isStandardInput) {
                  printStandardInput(job, option);
                } else {
                  job.filePath = path;
                  printFile(job, option);
                }
                return job.stopRequested == StopState::Clear;
              });
}

}  // namespace

std::string directoryPrefix(const std::string& token) {
  std::size_t slash = token.rfind('/');
  return slash == std::string::npos ? std::string() : token.substr(0, slash + 1);
}

void printAll(PrintJob& job, const PrintOption& option, const std::vector<std::string>& tokens,
              bool standardInput) {
  job.output.put(controlCodeBytes(option.resetCodes));
  job.output.put(controlCodeBytes(option.setupCodes));
  job.printedStamp = formatStamp(systemDateTime());
  printFiles(tokens, job, option, standardInput);
  if (storeHoldsText(job) && job.stopRequested != StopState::DuringOutput) printSheet(job, option);
  job.output.put(controlCodeBytes(option.resetCodes));
  job.output.flush();
}

}  // namespace vellip
