// A fixture for print run tests: the tiny sheet of the engine tests, printed by whole print runs
// whose output file is read back byte for byte.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "driver/print_run.h"
#include "testing/sheet_fixture.h"

namespace vellip::testing {

class PrintTest : public TinySheetTest {
 protected:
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

  PrintRunReport report;
};

}  // namespace vellip::testing
