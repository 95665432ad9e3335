// A whole run through the engine, from the option's reset codes to the last sheet: what a print
// run sends to its output and what the sheet view reads sheet by sheet.
#pragma once

#include <string>
#include <vector>

#include "engine/print_console.h"

namespace vellip {

struct PrintJob;
struct PrintOption;

// The name of standard input among the files and of standard output as the output.
inline constexpr const char* StandardStreamName = "-";

// Calls `take` with each file to print, in order, and with standard input where its name stands
// for it, while `take` answers true.
template <class Take>
void forEachFile(const std::vector<std::string>& files, bool standardInput, Take take) {
  for (const std::string& file : files) {
    if (!take(file, standardInput && file == StandardStreamName)) return;
  }
}

// Sends the option's reset and setup codes, every one of the files (paths, as the file list
// matched them), the last, partly filled sheet and the reset codes again to the job's output.
// With `standardInput`, the name "-" reads standard input.
void printAll(PrintJob& job, const PrintOption& option, const std::vector<std::string>& files,
              bool standardInput = false);

}  // namespace vellip
