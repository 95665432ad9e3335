// A fixture for print engine tests: a custom option (number 6) with a tiny sheet format,
// headings off and the divider "|", files written to a temporary directory, and whole print
// runs whose output file is read back byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "driver/print_run.h"
#include "options/print_option.h"
#include "options/sheet_geometry.h"
#include "settings/print_settings.h"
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

class PrintTest : public ::testing::Test {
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
  // Prints files of these contents, in this order, and answers the output.
  std::string print(std::initializer_list<std::string> contents) {
    std::vector<std::string> tokens;
    int n = 0;
    for (const std::string& text : contents) tokens.push_back(dir.write("f" + std::to_string(n++), text));
    return printTokens(tokens);
  }
  std::string printTokens(const std::vector<std::string>& tokens) {
    report = runPrint(matchFileList(tokens), printSettings.outputPath, console);
    return readFile(output);
  }

  TempDir dir;
  std::string output;
  ScriptedConsole console;
  PrintRunReport report;
};

}  // namespace vellip::testing
