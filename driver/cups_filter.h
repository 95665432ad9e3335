// The print server's filter for text jobs: "vellip-filter job user title copies options [file]"
// reads the job's text (the file, or standard input without one) and writes it as VELLIP sheets,
// a PDF document, on standard output, which the spooler's own filters then convert for the
// printer. The job's options ("vellip-option=2", with the queue's defaults already among them)
// choose the settings over the stored ones; the heading names the job's title. Log lines go to
// standard error behind the spooler's prefixes (ERROR:, WARNING:, INFO:, DEBUG:). It never reads
// a terminal and never asks anything.
#pragma once

#include <string>
#include <vector>

namespace vellip {

// Runs the filter over its arguments, the program's name first. Answers 0 when the document was
// written whole (or, after a stop signal, with the sheets drawn so far), 1 after an "ERROR:"
// line.
int runCupsFilter(const std::vector<std::string>& arguments);

}  // namespace vellip
