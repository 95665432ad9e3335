// A whole run through the engine.
#include "engine/print_all.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/file_reader.h"
#include "engine/print_job.h"
#include "engine/sheet_composer.h"
#include "options/control_codes.h"
#include "options/print_option.h"
#include "options/sheet_geometry.h"
#include "platform/dos_services.h"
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

// The option's numbers as the sheet geometry reads them: the low 16 bits, signed.
int low16(std::int32_t value) {
  return static_cast<std::int16_t>(value);
}

}  // namespace

void printAll(PrintJob& job, const PrintOption& option, const std::vector<std::string>& tokens,
              bool standardInput) {
  writeControlCodes(job.output.stream(), option.resetCodes);
  writeControlCodes(job.output.stream(), option.setupCodes);
  job.printedStamp = formatStamp(systemDateTime());
  printFiles(tokens, job, option, standardInput);
  bool holdsText = job.lineIndex > 0 || job.linePos > 0;
  if (holdsText && job.stopRequested != StopState::DuringOutput) printSheet(job, option);
  writeControlCodes(job.output.stream(), option.resetCodes);
  job.output.flush();
}

PageLimits sheetCells(const PrintOption& option) {
  const SheetGeometry& g = sheetGeometry;
  int perRow = g.columns == 3 ? 3 : 2;
  int rows =
      g.columns == 4 ? 2 * g.linesPerColumn + std::max(low16(option.verticalGap), 0) : g.linesPerColumn;
  int width = perRow * g.columnWidth + (perRow - 1) * low16(option.gutterWidth);
  return {std::max(width, low16(option.sheetWidth)), rows + (printSettings.sheetHeadings ? 1 : 0)};
}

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

}  // namespace vellip
