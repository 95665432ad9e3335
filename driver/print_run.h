// One print run: from the file list to the closed output. It allocates the line store, opens the
// output, sends the option's reset and setup codes, has every file the list names read into
// sheets, sends the last, partly filled sheet and the reset codes, and closes the output.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/print_all.h"
#include "engine/print_job.h"
#include "render/page_drawer.h"
#include "settings/print_settings.h"

namespace vellip {

class PrintConsole;

// Raw printer bytes, or pages drawn by the page printer.
enum class OutputFormat { Raw, Pdf, PostScript };

// What the output's name asks for: PDF for a name ending in ".pdf" (in any case) and for the device
// PDF, PostScript for ".ps", raw bytes for every other name.
OutputFormat outputFormatFor(const char* outputPath);

struct PrintRunReport {
  bool notEnoughMemory = false;  // the store could not be had: nothing was opened or written
  bool troubleReported = false;  // an alert told of a file not printed or an output that failed
  bool stopped = false;          // the user confirmed a stop
  bool readerGone = false;       // standard output was a pipe whose reader went away: not told
  int sheetsSent = 0;
};

// What the batch mode and the print server's filter add to a run.
struct PrintRunChoices {
  std::string printer;           // the spooler's destination for the printer devices; empty: lp's
  bool standardStreams = false;  // "-" names standard input among the files, standard output as output
  std::optional<OutputFormat> format = {};  // over what the output's name says
  std::optional<Paper> paper = {};          // over the locale's paper
  JobOrigin origin = {};                    // what standard input stands for
};

// Prints the files the file list matched (paths as on disk; "-" standard input where the choices
// say so) into the output of that name (a path as on disk, or a device name), with the current
// option and the sheetGeometry computed for it, then empties the file list and sets Overwrite
// back to No. The names that matched nothing are reported; an output that is one of the files is
// refused before anything is opened. The caller shows the run's key bar.
PrintRunReport runPrint(const FileListMatches& matches, const std::string& outputName, PrintConsole& console,
                        const PrintRunChoices& choices = {});

}  // namespace vellip
