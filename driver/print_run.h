// One print run: from the file list to the closed output. It allocates the line store, opens the
// output, sends the option's reset and setup codes, has every file the list names read into
// sheets, sends the last, partly filled sheet and the reset codes, and closes the output.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/print_all.h"
#include "engine/print_job.h"
#include "records/print_settings.h"
#include "render/page_drawer.h"

namespace vellip {

class PrintConsole;

// Raw printer bytes, or pages drawn by the page printer.
enum class OutputFormat { Raw, Pdf, PostScript };

// What the output's name asks for: PDF for a name ending in ".pdf" (in any case) and for the device
// PDF, PostScript for ".ps", raw bytes for every other name. The printer's other names ask the
// queue: raw bytes for a raw queue, PDF for every queue with a driver.
OutputFormat outputFormatFor(const char* outputPath);

struct PrintRunReport {
  bool notEnoughMemory = false;  // the store could not be had: nothing was opened or written
  bool troubleReported = false;  // an alert told of a file not printed or an output that failed
  bool stopped = false;          // the user confirmed a stop
  bool readerGone = false;       // standard output was a pipe whose reader went away: not told
  int sheetsSent = 0;
  std::string queue;  // the spooler's queue the run went to, or empty
  int jobId = 0;      // the spooler's number for the job, once it has taken it
};

// What the batch mode and the print server's filter add to a run.
struct PrintRunChoices {
  std::string printer;           // the spooler's destination for the printer devices; empty: the default
  bool standardStreams = false;  // "-" names standard input among the files, standard output as output
  std::optional<OutputFormat> format = {};  // over what the output's name or the queue says
  std::optional<PaperSize> paper = {};      // over the queue's or the user's paper
  JobOrigin origin = {};                    // what standard input stands for
  bool documentWithoutSheets = false;       // pages even of a run that sends no sheet, as a filter
                                            // in the spooler's chain must give
  int copies = 0;                           // of the spooler's job; 0: the queue's default
  std::string sides = {};                   // of the spooler's job, as IPP names it; empty: the queue's
  std::vector<std::pair<std::string, std::string>> jobOptions = {};  // further job attributes
};

// The spooler's title for a job of these files: the first one's name without its directory, "and
// N more" after it when there are more; "(standard input)" for "-". A title given for the run
// stands instead.
std::string jobTitle(const std::vector<std::string>& files, bool standardInput);

// "12 sheets sent to office (job 42)" for the spooler's queue, else to the output's name; the name
// shown visible (visibleText) and cut from the left so that the whole fits `room` characters when
// it is not 0.
std::string sentReport(const PrintRunReport& report, const std::string& outputName, std::size_t room = 0);

// The dated times in words, for a message that refuses a time outside them.
std::string datedTimesText();
// What is wrong with SOURCE_DATE_EPOCH when it is set to a number that is no dated time; else
// nothing.
std::string sourceDateEpochProblem();

// Prints the files the file list matched (paths as on disk; "-" standard input where the choices
// say so) into the output of that name (a path as on disk, or a device name), with the current
// option and the sheetGeometry computed for it, then empties the file list and sets Overwrite
// back to No. The names that matched nothing are reported; an output that is one of the files is
// refused before anything is opened. The caller shows the run's key bar.
PrintRunReport runPrint(const FileListMatches& matches, const std::string& outputName, PrintConsole& console,
                        const PrintRunChoices& choices = {});

}  // namespace vellip
