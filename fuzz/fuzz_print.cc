// Any file prints under any settings and any small sheet format without a crash or an overrun:
// the first bytes of the input choose the format, the settings, a stop request and pauses, the
// rest is the file. When the file holds no carriage return and no backspace, the output must also
// have the shape the geometry says: each sheet its rows of the right width, then its formfeed.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "driver/print_run.h"
#include "engine/print_console.h"
#include "fuzz/fuzz_directory.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"

namespace {

using namespace vellip;

constexpr std::size_t SettingsBytes = 10;

// How many bytes go by between polls: the reader takes ordinary bytes in blocks between them.
constexpr int PollBytes[] = {1, 2, 50, 1000};

// Answers its script, and after it a key on every other poll, so that every pause ends (its
// first emptying of the waiting keys finds the poll without one).
class FuzzConsole : public PrintConsole {
 public:
  std::deque<int> events;
  PollRate rate{1, std::chrono::nanoseconds(0)};
  int readEvent() override {
    if (!events.empty()) {
      int event = events.front();
      events.pop_front();
      return event;
    }
    keyNext_ = !keyNext_;
    return keyNext_ ? 0 : 'x';
  }
  void waitForInput() override {}
  void showMessage(const char*) override {}
  void showPrompt(const char*) override {}
  void showPausePrompt(const char*) override {}
  void erasePausePrompt() override {}
  void showAlert(const char*) override {}
  PollRate pollRate() const override { return rate; }

 private:
  bool keyNext_ = false;
};

void chooseFormat(const std::uint8_t* b) {
  printOptions = BuiltInOptions;
  printSettings = initialPrintSettings();
  printSettings.optionNumber = 6;
  PrintOption& o = printOptions[6];
  o.columnsChoice = static_cast<std::int16_t>(b[0] % 3);
  o.gutterWidth = b[3] % 5;
  o.verticalGap = b[3] / 5 % 4;
  o.sheetWidth = 2 * o.gutterWidth + 3 + b[1] % 64;  // columns of at least one character
  o.sheetLength = o.verticalGap + 2 + b[2] % 40;     // of at least one line
  // No codes around the sheets, so that the output is the sheets alone.
  o.resetCodes[0] = o.setupCodes[0] = o.underscoreOnCodes[0] = o.underscoreOffCodes[0] = '\0';
  printSettings.splitLongLines = b[4] & 1;
  printSettings.printBlankLines = (b[4] >> 1) & 1;
  printSettings.formfeeds = (b[4] >> 2) & 1;
  printSettings.sheetHeadings = (b[4] >> 3) & 1;
  printSettings.startFiles = static_cast<std::int16_t>((b[4] >> 4) % 3);
  printSettings.printSides = static_cast<std::int16_t>((b[4] >> 6) % 3);
  printSettings.columnDivider = static_cast<std::int16_t>(b[5] % 13);
  printSettings.fileEncoding = static_cast<std::int16_t>(b[5] / 13 % 4);
  // Sheet ranges from -2 on, empty ones and open-ended ones among them.
  printSettings.firstSheet = b[6] % 8 - 2;
  printSettings.lastSheet = b[7] == 255 ? 99999 : printSettings.firstSheet + b[7] % 8 - 1;
  printSettings.pauseBetweenSheets = b[8] & 1;
  // The listing settings: numbers, marks, splits at words, tab widths of 1 to 15, terminal looks.
  printSettings.lineNumbers = (b[8] >> 1) & 1;
  printSettings.wrapMark = static_cast<std::int16_t>((b[8] >> 2) & 3) % 3;
  printSettings.splitAt = (b[8] >> 4) & 1;
  printSettings.tabWidth = static_cast<std::int16_t>(1 + 2 * (b[8] >> 5));
  printSettings.terminalLooks = b[5] / 39 % 2;
  char ignored[MessageLength + 1];
  computeSheetGeometry(ignored);
}

// A stop request (F2) after some polls, answered yes or no; none for a zero count.
void scriptStop(std::uint8_t b, FuzzConsole& console) {
  int polls = b >> 1;
  if (polls == 0) return;
  console.events.assign(static_cast<std::size_t>(polls), 0);
  console.events.push_back(KeyF2);
  console.events.push_back((b & 1) ? 'Y' : 'n');
}

// Checks one sheet: an optional heading row, then its rows ended by CR LF, each as wide as the
// columns before the last plus at most one column; in the four-column layout the gap's rows
// are empty. A stopped run may cut its last sheet short.
void checkSheet(std::string_view sheet, bool mayBeCut) {
  const SheetGeometry& g = sheetGeometry;
  const PrintOption& o = currentOption();
  const bool four = g.columns == 4;
  const int shownColumns = four ? 2 : g.columns, halfRows = g.linesPerColumn;
  const int rows = four ? 2 * halfRows + o.verticalGap : halfRows;
  const int divider = std::max(o.gutterWidth, 1);  // a gutter of 0 still holds the divider
  const std::size_t least = static_cast<std::size_t>((shownColumns - 1) * (g.columnWidth + divider));
  int row = printSettings.sheetHeadings ? -1 : 0;
  std::size_t at = 0;
  while (at < sheet.size()) {
    std::size_t end = sheet.find("\r\n", at);
    if (end == std::string_view::npos) std::abort();  // a row without its line end
    std::size_t width = end - at;
    if (row == -1) {
      if (width < static_cast<std::size_t>(o.sheetWidth)) std::abort();  // the heading is right-aligned
    } else if (four && row >= halfRows && row < halfRows + o.verticalGap) {
      if (width != 0) std::abort();
    } else if (width < least || width > least + static_cast<std::size_t>(g.columnWidth)) {
      std::abort();
    }
    ++row;
    at = end + 2;
  }
  if (row > rows || (row < rows && !mayBeCut)) std::abort();
}

// Every sheet ends with its formfeed: nothing follows the last one.
void checkShape(std::string_view output, bool stopped) {
  if (output.empty()) return;
  if (output.back() != '\f') std::abort();
  for (std::size_t at = 0; at < output.size();) {
    std::size_t end = output.find('\f', at);
    checkSheet(output.substr(at, end - at), stopped && end + 1 == output.size());
    at = end + 1;
  }
}

std::string readAll(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char block[1 << 16];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, got);
    std::fclose(f);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < SettingsBytes) return 0;
  chooseFormat(data);
  std::string file = fuzzing::workDirectory() + "file", output = fuzzing::workDirectory() + "out";
  std::FILE* in = std::fopen(file.c_str(), "wb");
  std::fwrite(data + SettingsBytes, 1, size - SettingsBytes, in);
  std::fclose(in);
  std::snprintf(printSettings.outputPath, sizeof printSettings.outputPath, "%s", output.c_str());
  FuzzConsole console;
  console.rate.bytes = PollBytes[data[6] / 8 % 4];
  scriptStop(data[9], console);
  // Twice the same file, so that the Start files step runs between them.
  PrintRunReport report = runPrint(matchFileList({file, file}), printSettings.outputPath, console);
  if (report.troubleReported) std::abort();
  std::string_view text(reinterpret_cast<const char*>(data + SettingsBytes), size - SettingsBytes);
  // A byte a position: no carriage return or backspace, and text read as code page 437 (or ASCII).
  const bool bytePerPosition = printSettings.fileEncoding == Cp437Encoding ||
                               printSettings.fileEncoding == Latin1Encoding ||
                               std::none_of(text.begin(), text.end(), [](char c) { return c & 0x80; });
  // Terminal looks put the printer's codes into the rows.
  const bool looks = printSettings.terminalLooks && text.find('\x1B') != std::string_view::npos;
  if (text.find_first_of("\r\b") == std::string_view::npos && bytePerPosition && !looks)
    checkShape(readAll(output), report.stopped);
  return 0;
}
