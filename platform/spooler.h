// The print spooler: its queues, and what a job asks of it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/paper.h"

namespace vellip {

// A queue of the print spooler, as it describes itself.
struct PrintQueue {
  std::string name;
  bool raw = false;                  // no driver: the bytes reach the device unchanged
  std::optional<PaperPoints> paper;  // its default media, when the spooler knows its size
};
// The spooler's destination: the one named, else LPDEST, PRINTER, the user's default, the
// spooler's. Nothing, with `error` naming the queue (as `shownName`) or the spooler, when the
// spooler does not answer, answers what libcups cannot read, or knows no such queue. A spooler
// that sends nothing is asked `stopping` now and then; once it answers true, or once the spooler
// has kept silent for 30 seconds, it is given up: nothing, with `error` empty after a stop.
std::optional<PrintQueue> findPrintQueue(const std::string& name, const std::string& shownName,
                                         std::string& error, const std::function<bool()>& stopping);
// The names of the spooler's queues, in its order (their instances left out); none when the
// spooler does not answer.
std::vector<std::string> printQueueNames();

// What a job asks of the spooler besides its document.
struct SpoolerJobRequest {
  std::string title;
  std::string format;  // the document's MIME type
  int copies = 0;      // 0: the queue's default
  std::string sides;   // one-sided, two-sided-long-edge, two-sided-short-edge; empty: the queue's
  std::vector<std::pair<std::string, std::string>> options;  // further job attributes by name
};
// The MIME types of the documents a job carries.
constexpr const char *RawFormat = "application/vnd.cups-raw", *PdfFormat = "application/pdf",
                     *PostScriptFormat = "application/postscript";

class SpoolerJob;
struct SpoolerJobDeleter {
  void operator()(SpoolerJob* job) const;
};

}  // namespace vellip
