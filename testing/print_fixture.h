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
    std::vector<std::string> files;
    int n = 0;
    for (const std::string& text : contents) files.push_back(dir.write("f" + std::to_string(n++), text));
    return printFiles(files);
  }
  // Prints the files, matched as the file list's names are, and answers the output.
  std::string printFiles(const std::vector<std::string>& files) {
    report = runPrint(matchFileList(files), printSettings.outputPath, console);
    return readFile(output);
  }

  PrintRunReport report;
};

}  // namespace vellip::testing
