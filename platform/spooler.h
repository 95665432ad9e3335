// The print spooler: its queues, and what a job asks of it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/output.h"
#include "platform/paper.h"

namespace vellip {

// The spooler's connection, which a queue found on it hands on to the run's job.
struct SpoolerConnection;
struct SpoolerConnectionDeleter {
  void operator()(SpoolerConnection* connection) const;
};

// A queue of the print spooler, as it describes itself.
struct PrintQueue {
  std::string name;
  bool raw = false;                  // no driver: the bytes reach the device unchanged
  std::optional<PaperPoints> paper;  // its default media, when the spooler knows its size
  // The connection it was found on, which the run's job goes on: one connection for the run.
  std::unique_ptr<SpoolerConnection, SpoolerConnectionDeleter> spooler;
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

// A job on the spooler's queue (as findPrintQueue found it), sent on the connection the queue was
// found on as the bytes come.
// It is created once the output holds more than what a run writes before its first sheet, or when
// it closes: an output dropped before then leaves no job, and one dropped later has its job
// cancelled. Its close finishes the job: false, with `error` in the spooler's own words, when the
// spooler did not take it. The spooler that keeps silent for 30 seconds is given up with an error;
// one given up after a stop has the job cancelled (a document cut short, which it never prints),
// and closes false with `error` left empty.
std::unique_ptr<RunOutput> openSpoolerJob(PrintQueue queue, const SpoolerJobRequest& request);

}  // namespace vellip
