// Fixtures for print engine tests: a custom option (number 6) with a tiny sheet format, headings
// off and the divider "|", files written to a temporary directory, and whole runs through the
// engine whose bytes are read back from a string sink.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/page_setup.h"
#include "engine/print_all.h"
#include "engine/print_job.h"
#include "platform/byte_sink.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"
#include "testing/scripted_console.h"
#include "testing/temp_dir.h"

namespace vellip::testing {

struct TinyFormat {
  std::int16_t columnsChoice = 0;
  std::int32_t sheetWidth = 11, sheetLength = 3, gutterWidth = 1, verticalGap = 0;
};

// The rows of one sheet sent: each row ended by CR LF, then the formfeed.
inline std::string sheet(std::initializer_list<std::string> rows) {
  std::string bytes;
  for (const std::string& row : rows) bytes += row + "\r\n";
  return bytes + "\f";
}

// The settings and the tiny option, set up before every test and put back after it.
class TinySheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    printSettings = initialPrintSettings();
    printOptions = BuiltInOptions;
    printSettings.sheetHeadings = 0;
    printSettings.columnDivider = 10;  // "|"
    printSettings.optionNumber = 6;
    useFormat({});
    output = dir / "out";
    std::snprintf(printSettings.outputPath, sizeof printSettings.outputPath, "%s", output.c_str());
  }
  void TearDown() override {
    printSettings = initialPrintSettings();
    printOptions = BuiltInOptions;
  }
  // Two columns of three lines of five characters by default.
  void useFormat(const TinyFormat& format) {
    PrintOption& o = printOptions[6];
    o.columnsChoice = format.columnsChoice;
    o.sheetWidth = format.sheetWidth;
    o.sheetLength = format.sheetLength;
    o.gutterWidth = format.gutterWidth;
    o.verticalGap = format.verticalGap;
    char ignored[MessageLength + 1];
    computeSheetGeometry(ignored);
  }
  // Runs `check` once for each rate the reader polls at: after every byte, as when every byte is
  // looked at, and after blocks of 1,000, as on the terminal. Each run starts afresh: the fixture
  // set up again (the settings, the option, this format) and a new console.
  void forEachPollRate(const std::function<void()>& check) {
    for (int pollBytes : {1, 1000}) {
      SCOPED_TRACE("a poll every " + std::to_string(pollBytes) + " bytes");
      SetUp();
      console = ScriptedConsole{};
      console.rate.bytes = pollBytes;
      check();
    }
  }

  TempDir dir;
  std::string output;
  ScriptedConsole console;
};

// Whole runs through the engine alone, into memory.
class EnginePrintTest : public TinySheetTest {
 protected:
  struct Report {
    bool stopped = false;          // the user confirmed a stop
    bool troubleReported = false;  // an alert told of a file not printed
    int sheetsSent = 0;
  };

  // Prints files of these contents, in this order, and answers the bytes sent.
  std::string print(std::initializer_list<std::string> contents) {
    std::vector<std::string> files;
    int n = 0;
    for (const std::string& text : contents) files.push_back(dir.write("f" + std::to_string(n++), text));
    return printFiles(files);
  }
  // Prints the files, "-" among them standard input when asked, and answers the bytes sent.
  std::string printFiles(const std::vector<std::string>& files, bool standardInput = false) {
    std::vector<char> store(charStoreSize(sheetGeometry, TextEncoding::Cp437));
    StringSink sent;
    PrintJob job(sheetGeometry, store.data(), sent, console, rawPrinterDialect(currentOption()));
    printAll(job, currentOption(), files, standardInput);
    report = {job.stopRequested != StopState::Clear, job.troubleReported, job.sheetsSent};
    return sent.bytes;
  }

  Report report;
};

}  // namespace vellip::testing
