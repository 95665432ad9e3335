// A whole run through the engine, from the option's reset codes to the last sheet: what a print
// run sends to its output and what the sheet view reads sheet by sheet.
#pragma once

#include <string>
#include <vector>

#include "engine/print_console.h"
#include "platform/system.h"

namespace vellip {

struct PrintJob;
struct PrintOption;

// The name of standard input among the files and of standard output as the output.
inline constexpr const char* StandardStreamName = "-";

// Everything up to the token's last '/': the directory the matches are found in.
std::string directoryPrefix(const std::string& token);

// Calls `take` with each file the tokens match, in order, each with its token's directory, and
// with standard input where its name stands for it, while `take` answers true. A token that
// matches nothing any more (the file was there when the list was checked) is reported.
template <class Take>
void forEachFile(const std::vector<std::string>& tokens, bool standardInput, PrintConsole& console,
                 bool& troubleReported, Take take) {
  for (const std::string& token : tokens) {
    if (standardInput && token == StandardStreamName) {
      if (!take(token, true)) return;
      continue;
    }
    std::vector<std::string> matches = findFiles(token);
    if (matches.empty()) {
      console.showAlert(("Can't find file " + token).c_str());
      troubleReported = true;
    }
    for (const std::string& name : matches) {
      if (!take(directoryPrefix(token) + name, false)) return;
    }
  }
}

// Sends the option's reset and setup codes, every file that the tokens (names or wildcard
// patterns) match, the last, partly filled sheet and the reset codes again to the job's output.
// With `standardInput`, the token "-" reads standard input.
void printAll(PrintJob& job, const PrintOption& option, const std::vector<std::string>& tokens,
              bool standardInput = false);

}  // namespace vellip
