// Any file prints under any settings and any small sheet format without a crash or an overrun:
// the first bytes of the input choose the format and the settings, the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/print_run.h"
#include "options/print_option.h"
#include "options/sheet_geometry.h"
#include "settings/print_settings.h"
#include "testing/scripted_console.h"

namespace {

const std::string& directory() {
  static const std::string path = [] {
    char name[] = "/tmp/vellip-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    return std::string(name) + "/";
  }();
  return path;
}

constexpr std::size_t SettingsBytes = 8;

// How many bytes go by between polls: the reader takes ordinary bytes in blocks between them.
constexpr int PollBytes[] = {1, 2, 50, 1000};

void chooseFormat(const std::uint8_t* b) {
  using namespace vellip;
  printOptions = BuiltInOptions;
  printSettings = initialPrintSettings();
  printSettings.optionNumber = 6;
  PrintOption& o = printOptions[6];
  o.columnsChoice = static_cast<std::int16_t>(b[0] % 3);
  o.gutterWidth = b[3] % 5;
  o.verticalGap = b[3] / 5 % 4;
  o.sheetWidth = 2 * o.gutterWidth + 3 + b[1] % 64;  // columns of at least one character
  o.sheetLength = o.verticalGap + 2 + b[2] % 40;     // of at least one line
  printSettings.splitLongLines = b[4] & 1;
  printSettings.printBlankLines = (b[4] >> 1) & 1;
  printSettings.formfeeds = (b[4] >> 2) & 1;
  printSettings.sheetHeadings = (b[4] >> 3) & 1;
  printSettings.startFiles = static_cast<std::int16_t>((b[4] >> 4) % 3);
  printSettings.printSides = static_cast<std::int16_t>((b[4] >> 6) % 3);
  printSettings.columnDivider = static_cast<std::int16_t>(b[5] % 13);
  printSettings.fileEncoding = static_cast<std::int16_t>(b[5] / 13 % 3);
  // Sheet ranges from -2 on, empty ones and open-ended ones among them.
  printSettings.firstSheet = b[6] % 8 - 2;
  printSettings.lastSheet = b[7] == 255 ? 99999 : printSettings.firstSheet + b[7] % 8 - 1;
  char ignored[MessageLength + 1];
  computeSheetGeometry(ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellip;
  if (size < SettingsBytes) return 0;
  chooseFormat(data);
  std::string file = directory() + "file", output = directory() + "out";
  std::FILE* in = std::fopen(file.c_str(), "wb");
  std::fwrite(data + SettingsBytes, 1, size - SettingsBytes, in);
  std::fclose(in);
  std::snprintf(printSettings.outputPath, sizeof printSettings.outputPath, "%s", output.c_str());
  testing::ScriptedConsole console;
  console.rate.bytes = PollBytes[data[6] / 8 % 4];
  // Twice the same file, so that the Start files step runs between them.
  PrintRunReport report = runPrint({file, file}, printSettings.outputPath, console);
  if (report.troubleReported) std::abort();
  return 0;
}
